// The contract of the nine Bluetooth calls, as a program: the station
// check. Run it against any Bluetooth that a program may reach (on Windows
// the system's bthprops, or the simulated bthprops.cpl beside it; on Linux
// the front over the build's backend). It talks as the station tools do:
// Chinese, the calls' and codes' names as Windows has them, through the
// console as UTF-16 (GBK into a file or a pipe). It prints a line for each
// check that did not hold, a progress line at least every 5 s, and a
// closing line to paste into a report; --help tells the modes:
//
//   calls (the default)    the contract, from one thread: on a station PC
//                          it says where this PC's Windows and the
//                          rehearsal differ; pairs nothing
//   threads [ROUNDS]       the checks that change nothing, from eight
//                          threads at once (25 rounds unless given)
//   neighbourhood          what a rehearsal of probe_neighbourhood.json
//                          must report, pairing its phone among it
//   neighbourhood-threads  what stays the same there however often it is
//                          asked, from eight threads at once
//   inquiring              the calls that must answer at once while another
//                          thread's inquiry runs in that neighbourhood (an
//                          inquiry unit must last about its real 1.28 s)
//
// Exit codes: 0 every check held, 1 one differed, 2 a word it does not
// know, 3 no radio to check (a PC without Bluetooth is no difference).
#include "bluetooth_contract.h"
#include "contract_checks.h"

#include <platform_bluetooth.h>

#include <bt_text.h>
#include <console_text.h>
#include <console_args.h>
#include <deadline.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// The neighbourhood of probe_neighbourhood.json.
const char *const FIRST_RADIO = "00:1A:7D:DA:71:13";
const char *const SECOND_RADIO = "00:1A:7D:DA:71:14";
const char *const PHONE = "0A:00:00:00:00:01";       // first radio; in range; pin 7315
const char *const PAIRED = "0A:00:00:00:00:02";      // first radio; paired; out of range
const char *const REMEMBERED = "0A:00:00:00:00:03";  // first radio; remembered; out of range
const char *const LATE = "0B:00:00:00:00:01";        // second radio; in range from its 2nd inquiry
const char *const PASSING = "0B:00:00:00:00:02";     // second radio; in range at its 1st inquiry only
// The rounds of each thread of neighbourhood-threads.
const int NEIGHBOURHOOD_ROUNDS = 25;

void checkDevices(const std::vector<BLUETOOTH_DEVICE_INFO> &devices, const std::set<std::string> &expected,
                  const std::string &what)
{
    const std::set<std::string> found = addresses(devices);
    check(found == expected && found.size() == devices.size(),
          what + "：找到 " + listed(found) + "，应为 " + listed(expected));
}

// What stays the same however often it is asked: the radios and their
// records, the devices known on the first radio, the search flags, and
// pairing a device that is paired already.
void steadyChecks()
{
    const std::vector<HANDLE> radios = openRadios();
    check(radios.size() == 2, "应有两个适配器，找到 " + std::to_string(radios.size()) + " 个");
    if (radios.size() != 2) {
        closeRadios(radios);
        return;
    }
    BLUETOOTH_RADIO_INFO bri = radioRecord();
    checkCode(BluetoothGetRadioInfo(radios[0], &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo（第一个适配器）");
    check(formatBtAddress(bri.address) == FIRST_RADIO && btNameOf(bri.szName) == u"Probe radio"
              && bri.ulClassofDevice == 0x1C010C && bri.manufacturer == 0x0002 && bri.lmpSubversion == 0x1234,
          "第一个适配器的记录：address " + formatBtAddress(bri.address) + "，ulClassofDevice " + std::to_string(bri.ulClassofDevice)
              + "，manufacturer " + std::to_string(bri.manufacturer) + "，lmpSubversion "
              + std::to_string(bri.lmpSubversion));
    checkCode(BluetoothGetRadioInfo(radios[1], &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo（第二个适配器）");
    check(formatBtAddress(bri.address) == SECOND_RADIO, "第二个适配器的地址：" + formatBtAddress(bri.address));

    // Without an inquiry: what the first radio knows.
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radios[0], false);
    checkDevices(search(btsp, "四类都搜"), {PHONE, PAIRED, REMEMBERED}, "第一个适配器的各类设备");
    btsp.fReturnUnknown = btsp.fReturnConnected = btsp.fReturnRemembered = FALSE;
    const std::vector<BLUETOOTH_DEVICE_INFO> paired = search(btsp, "只设 fReturnAuthenticated");
    checkDevices(paired, {PAIRED}, "只设 fReturnAuthenticated");
    btsp.fReturnAuthenticated = FALSE;
    btsp.fReturnRemembered = TRUE;
    checkDevices(search(btsp, "只设 fReturnRemembered"), {PAIRED, REMEMBERED}, "只设 fReturnRemembered");
    btsp.fReturnRemembered = FALSE;
    btsp.fReturnUnknown = TRUE;
    checkDevices(search(btsp, "只设 fReturnUnknown"), {PHONE}, "只设 fReturnUnknown");
    btsp.fReturnUnknown = FALSE;
    btsp.fReturnConnected = TRUE;
    checkDevices(search(btsp, "只设 fReturnConnected"), {}, "只设 fReturnConnected");

    if (!paired.empty()) {
        const BLUETOOTH_DEVICE_INFO &headset = paired[0];
        check(headset.fAuthenticated && headset.fRemembered && !headset.fConnected
                  && headset.ulClassofDevice == 0x240404 && btNameOf(headset.szName) == u"旧耳机",
              "已配对耳机的记录");
        BLUETOOTH_DEVICE_INFO again = headset;
        WCHAR code[] = {u'7', u'3', u'1', u'5', 0};
        checkCode(BluetoothAuthenticateDevice(nullptr, radios[0], &again, code, 4), ERROR_NO_MORE_ITEMS,
                  "BluetoothAuthenticateDevice（已配对的设备）");
        checkCode(BluetoothUpdateDeviceRecord(&again), ERROR_SUCCESS, "BluetoothUpdateDeviceRecord（名称不变）");
    }
    closeRadios(radios);
}

// The checks in order, each on what the one before left.
void neighbourhoodOneThread()
{
    // The address of a record to update must be one that a search found:
    // the second radio's late device is nearby but no inquiry ran yet.
    BLUETOOTH_DEVICE_INFO unfound = deviceRecord();
    unfound.Address = addressOf(LATE);
    check(BluetoothUpdateDeviceRecord(&unfound) != ERROR_SUCCESS,
          "BluetoothUpdateDeviceRecord 更新没有搜索到的设备：应失败");
    steadyChecks();

    std::vector<HANDLE> radios = openRadios();
    if (radios.size() != 2)
        return;

    // A closed search is no search.
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radios[0], false);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    check(devices != nullptr, "BluetoothFindFirstDevice 搜索第一个适配器的设备");
    check(BluetoothFindDeviceClose(devices) != FALSE, "BluetoothFindDeviceClose");
    checkFailure(BluetoothFindNextDevice(devices, &btdi) == FALSE, ERROR_INVALID_HANDLE,
                 "BluetoothFindNextDevice，搜索已关闭");
    checkFailure(BluetoothFindDeviceClose(devices) == FALSE, ERROR_INVALID_HANDLE,
                 "BluetoothFindDeviceClose，搜索已关闭");

    // hRadio NULL: an inquiry on every radio. The second radio's first
    // inquiry finds the passing device, not yet the late one.
    const std::vector<BLUETOOTH_DEVICE_INFO> everywhere = search(searchParams(nullptr, true), "所有适配器");
    checkDevices(everywhere, {PHONE, PAIRED, REMEMBERED, PASSING}, "在所有适配器上搜索（hRadio 为 NULL）");
    const BLUETOOTH_DEVICE_INFO *phone = deviceWith(everywhere, PHONE);
    const BLUETOOTH_DEVICE_INFO *remembered = deviceWith(everywhere, REMEMBERED);
    if (phone != nullptr && remembered != nullptr) {
        check(!isZero(phone->stLastSeen) && phone->stLastSeen.wYear >= 2024 && isZero(phone->stLastUsed),
              "手机的记录：搜索时见到（stLastSeen），从未使用（stLastUsed）");
        check(phone->ulClassofDevice == 0x5A020C && btNameOf(phone->szName) == u"测试手机",
              "手机的 ulClassofDevice 和 szName");
        check(isZero(remembered->stLastSeen) && remembered->fRemembered && !remembered->fAuthenticated,
              "已记住设备的记录：不在范围内，没有见到（stLastSeen 为 0）");
    }
    // The second inquiry of the second radio: the late device is in range,
    // the passing one is gone.
    checkDevices(search(searchParams(radios[1], true), "第二次搜索"), {LATE},
                 "第二个适配器的第二次搜索");

    // Pairing: the right code pairs, and the record says so; a second time
    // the device is already authenticated.
    if (phone != nullptr) {
        BLUETOOTH_DEVICE_INFO record = *phone;
        WCHAR code[] = {u'7', u'3', u'1', u'5', 0};
        checkCode(BluetoothAuthenticateDevice(nullptr, radios[0], &record, code, 4), ERROR_SUCCESS,
                  "BluetoothAuthenticateDevice（手机，用它的配对码）");
        check(record.fAuthenticated != FALSE, "配对后设备记录的 fAuthenticated 已设");
        checkCode(BluetoothAuthenticateDevice(nullptr, nullptr, &record, code, 4), ERROR_NO_MORE_ITEMS,
                  "BluetoothAuthenticateDevice（手机，再配对一次）");
        const std::vector<BLUETOOTH_DEVICE_INFO> after = search(searchParams(radios[0], false), "配对之后");
        const BLUETOOTH_DEVICE_INFO *paired = deviceWith(after, PHONE);
        check(paired != nullptr && paired->fAuthenticated && !isZero(paired->stLastUsed),
              "配对后的手机列为已配对（fAuthenticated），有 stLastUsed");

        // The cache keeps a new name.
        const char16_t renamed[] = u"Renamed phone";
        for (std::size_t i = 0; i < sizeof renamed / sizeof renamed[0]; ++i)
            record.szName[i] = renamed[i];
        checkCode(BluetoothUpdateDeviceRecord(&record), ERROR_SUCCESS, "BluetoothUpdateDeviceRecord（新名称）");
        const std::vector<BLUETOOTH_DEVICE_INFO> named = search(searchParams(radios[0], false), "改名之后");
        const BLUETOOTH_DEVICE_INFO *listedPhone = deviceWith(named, PHONE);
        check(listedPhone != nullptr && btNameOf(listedPhone->szName) == u"Renamed phone",
              "下一次列出时显示新名称");
    }

    // A radio given to the pairing limits it to that radio: the second
    // radio's device is not paired through the first.
    {
        search(searchParams(radios[1], true), "第二个适配器的搜索");
        BLUETOOTH_DEVICE_INFO late = deviceRecord();
        late.Address = addressOf(LATE);
        WCHAR code[] = {'7', '3', '1', '5', 0};
        check(BluetoothAuthenticateDevice(nullptr, radios[0], &late, code, 4) != ERROR_SUCCESS,
              "BluetoothAuthenticateDevice 通过第一个适配器配对第二个适配器的设备：应失败");
        const std::vector<BLUETOOTH_DEVICE_INFO> second = search(searchParams(radios[1], false), "第二个适配器的设备");
        const BLUETOOTH_DEVICE_INFO *listedLate = deviceWith(second, LATE);
        check(listedLate != nullptr && !listedLate->fAuthenticated,
              "在第一个适配器上配对不会配对第二个适配器的设备");
    }

    // Every name handed out ends in a NUL inside the field, even after a
    // record of a name that fills the field.
    {
        BLUETOOTH_DEVICE_INFO full = deviceRecord();
        full.Address = addressOf(PHONE);
        for (WCHAR &unit : full.szName)
            unit = u'n';
        BluetoothUpdateDeviceRecord(&full);
        const std::vector<BLUETOOTH_DEVICE_INFO> first = search(searchParams(radios[0], false), "名称写满之后");
        const BLUETOOTH_DEVICE_INFO *listedPhone = deviceWith(first, PHONE);
        check(listedPhone != nullptr && listedPhone->szName[BLUETOOTH_MAX_NAME_SIZE - 1] == 0
                  && btNameOf(listedPhone->szName).size() == BLUETOOTH_MAX_NAME_SIZE - 1,
              "248 个字符的名称读回为 247 个字符和一个 NUL");
    }

    // A radio handle: a duplicate is the same radio; a closed one is none.
    BLUETOOTH_RADIO_INFO bri = radioRecord();
    HANDLE first = radios[0];
#ifdef _WIN32
    HANDLE copy = nullptr;
    check(DuplicateHandle(GetCurrentProcess(), first, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)
              != FALSE,
          "DuplicateHandle 复制适配器句柄");
    checkCode(BluetoothGetRadioInfo(copy, &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo（复制的适配器句柄）");
    check(formatBtAddress(bri.address) == FIRST_RADIO, "复制的适配器句柄是同一个适配器");
    check(CloseHandle(copy) != FALSE, "CloseHandle 关闭复制的句柄");
#endif
    closeRadios(radios);
    checkCode(BluetoothGetRadioInfo(first, &bri), ERROR_INVALID_HANDLE, "BluetoothGetRadioInfo，适配器句柄已关闭");
}

void neighbourhoodEightThreads()
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int round = 0; round < NEIGHBOURHOOD_ROUNDS; ++round) {
                steadyChecks();
                // Inquiries on every radio at once; the second radio's
                // devices depend on how many ran, the first radio's do not.
                const std::set<std::string> found = addresses(search(searchParams(nullptr, true), "同时搜索"));
                check(found.count(PHONE) && found.count(PAIRED) && found.count(REMEMBERED),
                      "与其他调用同时搜索也找到第一个适配器的设备：" + listed(found));
                roundDone();
            }
        });
    for (std::thread &thread : threads)
        thread.join();
}

// While one thread's inquiry runs on the second radio, every call that is
// not an inquiry on that radio answers at once: each must return before
// that inquiry has ended.
// Whether the long inquiry of `inquiring` ended at once: a rehearsal whose
// time scale has no inquiry wait leaves nothing to check.
std::atomic<bool> inquiryEndedAtOnce{false};

void inquiring()
{
    const std::vector<HANDLE> radios = openRadios();
    if (radios.size() != 2)
        return;
    std::atomic<bool> started{false}, ended{false};
    std::thread inquiry([&] {
        BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radios[1], true);
        btsp.cTimeoutMultiplier = 2;
        started = true;
        search(btsp, "长时间的搜索");
        ended = true;
    });
    while (!started)
        std::this_thread::yield();
    // Time for the inquiry to begin its wait.
    Deadline("", 0.3).wait();
    if (ended) {
        inquiryEndedAtOnce = true;
        inquiry.join();
        closeRadios(radios);
        return;
    }
    const std::vector<HANDLE> others = openRadios();
    check(!ended, "另一个线程搜索时 BluetoothFindFirstRadio 立即应答");
    BLUETOOTH_RADIO_INFO bri = radioRecord();
    checkCode(BluetoothGetRadioInfo(radios[1], &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo（搜索进行中）");
    check(!ended, "另一个线程搜索时 BluetoothGetRadioInfo 立即应答");
    const std::vector<BLUETOOTH_DEVICE_INFO> known = search(searchParams(radios[0], false), "搜索进行中");
    check(!ended, "另一个线程搜索时不搜索的 BluetoothFindFirstDevice 立即应答");
    BLUETOOTH_DEVICE_INFO phone = deviceRecord();
    phone.Address = addressOf(PHONE);
    WCHAR code[] = {'7', '3', '1', '5', 0};
    checkCode(BluetoothAuthenticateDevice(nullptr, radios[0], &phone, code, 4), ERROR_SUCCESS,
              "第二个适配器搜索时在第一个适配器上 BluetoothAuthenticateDevice");
    check(!ended, "搜索时另一个适配器上的配对立即应答");
    BluetoothUpdateDeviceRecord(&phone);
    check(!ended, "搜索时 BluetoothUpdateDeviceRecord 立即应答");
    inquiry.join();
    closeRadios(others);
    closeRadios(radios);
}

} // namespace

namespace {

const int EXIT_DIFFERS = 1;
const int EXIT_NO_RADIO = 3;
// A rehearsal whose settings leave the mode nothing to check.
const int EXIT_SETTING = 4;
// A progress line at least this often while the checks run.
const int PROGRESS_SECONDS = 5;
// The closing line names at most this many of the checks that differed.
const std::size_t NAMED_DIFFERENCES = 5;

const char *const PROGRAM = "bluetooth_contract";
const char *const WORDS = "[calls | threads [轮数] | neighbourhood | neighbourhood-threads | inquiring]";
const char *const USAGE =
    "检查本机的蓝牙调用（bthprops 的九个调用）是否与 Windows 的约定相符；不配对本机的任何设备。\n"
    "  calls                  （默认）一个线程依次检查各个调用，说明本机与约定不同之处\n"
    "  threads [轮数]         八个线程同时做不改变任何东西的检查，每个线程做 轮数 轮（默认 25）\n"
    "  neighbourhood          演练用：在模拟蓝牙的 probe_neighbourhood.json 里检查它应报告的一切，\n"
    "                         并配对其中的手机\n"
    "  neighbourhood-threads  演练用：同一环境里八个线程同时检查不变的部分\n"
    "  inquiring              演练用：另一个线程搜索时其他调用都立即应答（搜索单位须约为真实的 1.28 秒）\n"
    "运行时至少每 5 秒显示一行进度；最后一行是可以贴进报告的结论。\n"
    "退出码：0 全部相符，1 有不符，2 参数不对，3 没有蓝牙适配器可检查，4 演练的设置让这一方式无从检查（见它的说明）";

// Whether the Bluetooth behind the calls has a radio: a radio search with
// right arguments that finds none; its last error in `error` (Windows
// says ERROR_NO_MORE_ITEMS, a PC whose Bluetooth service is missing may
// say another).
bool radioPresent(DWORD &error)
{
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {sizeof btfrp};
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND found = BluetoothFindFirstRadio(&btfrp, &radio);
    error = GetLastError();
    if (found == nullptr)
        return false;
    CloseHandle(radio);
    BluetoothFindRadioClose(found);
    return true;
}

// The radios as the probe neighbourhood has them (the neighbourhood modes
// and `inquiring` check that one); else what was found instead, in
// `found`.
bool probeNeighbourhood(std::string &found)
{
    // Each radio's address, name, and name as the console shows it.
    std::vector<std::tuple<std::string, std::u16string, std::string>> radios;
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {sizeof btfrp};
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND search = BluetoothFindFirstRadio(&btfrp, &radio);
    while (search != nullptr) {
        BLUETOOTH_RADIO_INFO bri = radioRecord();
        if (BluetoothGetRadioInfo(radio, &bri) == ERROR_SUCCESS)
            radios.emplace_back(formatBtAddress(bri.address), btNameOf(bri.szName), wideToConsole(bri.szName));
        CloseHandle(radio);
        if (!BluetoothFindNextRadio(search, &radio)) {
            BluetoothFindRadioClose(search);
            break;
        }
    }
    const bool probe = radios.size() == 2 && std::get<0>(radios[0]) == FIRST_RADIO
                       && std::get<1>(radios[0]) == u"Probe radio" && std::get<0>(radios[1]) == SECOND_RADIO;
    found = std::to_string(radios.size()) + " 个适配器";
    if (!radios.empty())
        found += "，第一个是 “" + std::get<2>(radios[0]) + "” " + std::get<0>(radios[0]);
    return probe;
}

// The number of rounds a word gives: 1 to 10000, digits only; 0 for
// anything else.
int roundsOf(const char *word)
{
    if (std::strlen(word) > 5 || word[0] == '\0')
        return 0;
    for (const char *c = word; *c != '\0'; ++c)
        if (*c < '0' || *c > '9')
            return 0;
    const int rounds = std::atoi(word);
    return rounds <= 10000 ? rounds : 0;
}

// Says at least every PROGRESS_SECONDS how far the checks are, and, for a
// mode of `totalRounds` rounds, how many are left; until it is destroyed.
class Progress {
public:
    explicit Progress(int totalRounds) : total_(totalRounds), reporter_([this] { report(); }) {}
    ~Progress()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        reporter_.join();
    }

private:
    void report()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        long seconds = 0;
        while (!Deadline("", PROGRESS_SECONDS).waitOn(wake_, lock, [this] { return done_; })) {
            seconds += PROGRESS_SECONDS;
            std::string line = "进行中：已做 " + std::to_string(checksMade()) + " 项检查";
            if (total_ > 0)
                line += "，已完成 " + std::to_string(roundsDone()) + "/" + std::to_string(total_) + " 轮，还剩 "
                        + std::to_string(total_ - roundsDone()) + " 轮";
            say(line + "，已用 " + std::to_string(seconds) + " 秒");
        }
    }

    const int total_;
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread reporter_;
};

// The line to paste into a report: how many checks held, which differed,
// the program and its version.
std::string closingLine()
{
    const int made = checksMade(), failed = checksFailed();
    std::string line = "共 " + std::to_string(made) + " 项检查，" + std::to_string(made - failed) + " 项与 Windows 的约定相符，"
                       + std::to_string(failed) + " 项不符";
    std::vector<std::string> named;
    for (const std::string &what : failedChecks())
        if (std::find(named.begin(), named.end(), what) == named.end())
            named.push_back(what);
    for (std::size_t i = 0; i < named.size() && i < NAMED_DIFFERENCES; ++i)
        line += (i == 0 ? "：" : "；") + named[i];
    if (named.size() > NAMED_DIFFERENCES)
        line += " 等 " + std::to_string(named.size()) + " 种";
    return line + "；" + PROGRAM + " " + programVersion() + "（" + std::to_string(made - failed) + " of "
           + std::to_string(made) + " checks held）";
}

} // namespace

int main(int argc, char **argv)
{
    // Every mode takes the help words after it too.
    char *helpWord[] = {argv[0], argc >= 3 ? argv[argc - 1] : nullptr, nullptr};
    const bool helpAfterMode = argc >= 3 && std::string(argv[argc - 1]) != "--version";
    handleHelpAndVersion(helpAfterMode ? 2 : argc, helpAfterMode ? helpWord : argv, PROGRAM, WORDS, USAGE);
    const std::string mode = argc >= 2 ? argv[1] : "calls";
    std::function<void()> run;
    int rounds = 25;
    int totalRounds = 0;
    if (mode == "calls") {
        run = callContract;
    } else if (mode == "threads") {
        if (argc == 3 && (rounds = roundsOf(argv[2])) == 0)
            refuseArgument(PROGRAM, argv[2]);
        totalRounds = 8 * rounds;
        run = [rounds] { threadContract(rounds); };
    } else if (mode == "neighbourhood") {
        run = neighbourhoodOneThread;
    } else if (mode == "neighbourhood-threads") {
        run = neighbourhoodEightThreads;
        totalRounds = 8 * NEIGHBOURHOOD_ROUNDS;
    } else if (mode == "inquiring") {
        run = inquiring;
    } else {
        refuseArgument(PROGRAM, argv[1]);
    }
    if (argc > (mode == "threads" ? 3 : 2))
        refuseArgument(PROGRAM, argv[argc - 1]);
    DWORD searchError = ERROR_SUCCESS;
    if (!radioPresent(searchError)) {
        say("没有找到本机的蓝牙适配器（no Bluetooth radio），没有可检查的蓝牙"
            + (searchError == ERROR_NO_MORE_ITEMS ? std::string()
                                                  : "（BluetoothFindFirstRadio：GetLastError " + std::to_string(searchError)
                                                        + "）")
            + "：请插上或打开蓝牙适配器（Windows 的设置或设备管理器里的“蓝牙”），再运行一次；演练时把模拟的 "
              "bthprops.cpl 放在本程序旁边，见说明书 README.txt；"
            + PROGRAM + " " + programVersion());
        return EXIT_NO_RADIO;
    }
    std::string found;
    if (mode != "calls" && mode != "threads" && !probeNeighbourhood(found)) {
        say("这一方式检查的是演练用的 probe_neighbourhood.json，而这里的蓝牙不是它（找到 " + found
            + "）：请设置 BTSIM_SCENARIO 为 tools\\probe_neighbourhood.json 的路径再运行；在工作站电脑上只用 calls 和 "
              "threads 两种方式；" + PROGRAM + " " + programVersion());
        return EXIT_SETTING;
    }
    {
        const Progress progress(totalRounds);
        run();
    }
    if (inquiryEndedAtOnce) {
        say(std::string("另一个线程的搜索立即就结束了，无从检查搜索进行时的调用：SIM_TIME_SCALE=0 或 SIM_INQUIRY_SCALE=0 "
                        "让搜索不用时长；请去掉这两个设置（或设为 1）再运行 inquiring；") + PROGRAM + " " + programVersion());
        return EXIT_SETTING;
    }
    say(closingLine());
    return checksFailed() == 0 ? 0 : EXIT_DIFFERS;
}
