#include "bluetooth_contract.h"

#include "contract_checks.h"

#include <bt_text.h>

#include <cstring>
#include <thread>

namespace {

// An address that no search finds.
const char *const SOMEONE = "02:00:5E:10:00:01";

// The argument and size checks, which change nothing.
void argumentChecks()
{
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {sizeof btfrp};
    BLUETOOTH_FIND_RADIO_PARAMS badFrp = {0};
    HANDLE radio = nullptr;
    checkFailure(BluetoothFindFirstRadio(nullptr, &radio) == nullptr, ERROR_INVALID_PARAMETER,
                 "BluetoothFindFirstRadio(NULL, ...)");
    checkFailure(BluetoothFindFirstRadio(&btfrp, nullptr) == nullptr, ERROR_INVALID_PARAMETER,
                 "BluetoothFindFirstRadio(..., NULL)");
    checkFailure(BluetoothFindFirstRadio(&badFrp, &radio) == nullptr, ERROR_REVISION_MISMATCH,
                 "BluetoothFindFirstRadio，dwSize 为 0");
    checkFailure(BluetoothFindNextRadio(nullptr, &radio) == FALSE, ERROR_INVALID_HANDLE,
                 "BluetoothFindNextRadio(NULL)");
    checkFailure(BluetoothFindRadioClose(nullptr) == FALSE, ERROR_INVALID_HANDLE, "BluetoothFindRadioClose(NULL)");

    BLUETOOTH_RADIO_INFO bri = radioRecord();
    checkCode(BluetoothGetRadioInfo(nullptr, &bri), ERROR_INVALID_PARAMETER, "BluetoothGetRadioInfo(NULL, ...)");
    const std::vector<HANDLE> radios = openRadios();
    if (!radios.empty()) {
        checkCode(BluetoothGetRadioInfo(radios[0], nullptr), ERROR_INVALID_PARAMETER,
                  "BluetoothGetRadioInfo(radio, NULL)");
        BLUETOOTH_RADIO_INFO small = bri;
        small.dwSize = 0;
        checkCode(BluetoothGetRadioInfo(radios[0], &small), ERROR_REVISION_MISMATCH,
                  "BluetoothGetRadioInfo，dwSize 为 0");
    }

    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(nullptr, false);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    checkFailure(BluetoothFindFirstDevice(nullptr, &btdi) == nullptr, ERROR_INVALID_PARAMETER,
                 "BluetoothFindFirstDevice(NULL, ...)");
    checkFailure(BluetoothFindFirstDevice(&btsp, nullptr) == nullptr, ERROR_INVALID_PARAMETER,
                 "BluetoothFindFirstDevice(..., NULL)");
    BLUETOOTH_DEVICE_SEARCH_PARAMS badSp = btsp;
    badSp.dwSize = 0;
    checkFailure(BluetoothFindFirstDevice(&badSp, &btdi) == nullptr, ERROR_REVISION_MISMATCH,
                 "BluetoothFindFirstDevice，搜索参数的 dwSize 为 0");
    BLUETOOTH_DEVICE_INFO badDi = deviceRecord();
    badDi.dwSize = 0;
    checkFailure(BluetoothFindFirstDevice(&btsp, &badDi) == nullptr, ERROR_REVISION_MISMATCH,
                 "BluetoothFindFirstDevice，设备记录的 dwSize 为 0");
    // The longest inquiry is 48 units of 1.28 s.
    BLUETOOTH_DEVICE_SEARCH_PARAMS tooLong = searchParams(nullptr, true);
    tooLong.cTimeoutMultiplier = 49;
    checkFailure(BluetoothFindFirstDevice(&tooLong, &btdi) == nullptr, ERROR_INVALID_PARAMETER,
                 "BluetoothFindFirstDevice，搜索 49 个单位（cTimeoutMultiplier 49）");
    // ... whether or not an inquiry is asked for.
    BLUETOOTH_DEVICE_SEARCH_PARAMS tooLongListing = searchParams(nullptr, false);
    tooLongListing.cTimeoutMultiplier = 49;
    checkFailure(BluetoothFindFirstDevice(&tooLongListing, &btdi) == nullptr, ERROR_INVALID_PARAMETER,
                 "BluetoothFindFirstDevice，不搜索但 cTimeoutMultiplier 为 49");
    checkFailure(BluetoothFindNextDevice(nullptr, &btdi) == FALSE, ERROR_INVALID_HANDLE,
                 "BluetoothFindNextDevice(NULL)");
    checkFailure(BluetoothFindDeviceClose(nullptr) == FALSE, ERROR_INVALID_HANDLE, "BluetoothFindDeviceClose(NULL)");

    checkCode(BluetoothAuthenticateDevice(nullptr, nullptr, nullptr, nullptr, 0), ERROR_INVALID_PARAMETER,
              "BluetoothAuthenticateDevice 不带设备记录");
    BLUETOOTH_DEVICE_INFO phone = deviceRecord();
    phone.Address = addressOf(SOMEONE);
    WCHAR longCode[17];
    for (WCHAR &unit : longCode)
        unit = u'1';
    checkCode(BluetoothAuthenticateDevice(nullptr, nullptr, &phone, longCode, 17), ERROR_INVALID_PARAMETER,
              "BluetoothAuthenticateDevice，配对码 17 个字符");
    checkCode(BluetoothUpdateDeviceRecord(nullptr), ERROR_INVALID_PARAMETER, "BluetoothUpdateDeviceRecord(NULL)");
    badDi.Address = addressOf(SOMEONE);
    checkCode(BluetoothUpdateDeviceRecord(&badDi), ERROR_REVISION_MISMATCH,
              "BluetoothUpdateDeviceRecord，dwSize 为 0");
    closeRadios(radios);
}

// The radios and their records.
void radioChecks(const std::vector<HANDLE> &radios)
{
    for (std::size_t i = 0; i < radios.size(); ++i) {
        BLUETOOTH_RADIO_INFO bri = radioRecord();
        const std::string which = "第 " + std::to_string(i + 1) + " 个适配器";
        checkCode(BluetoothGetRadioInfo(radios[i], &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo（" + which + "）");
        check(bri.dwSize == sizeof bri && terminatedName(bri.szName),
              which + "的记录：dwSize 不变，szName 以 NUL 结尾");
    }
}

// A record as a search reports it.
void recordChecks(const std::vector<BLUETOOTH_DEVICE_INFO> &devices, const std::string &what)
{
    for (const BLUETOOTH_DEVICE_INFO &device : devices) {
        const std::string which = what + "，" + formatBtAddress(device.Address);
        check(device.dwSize == sizeof device && terminatedName(device.szName),
              which + "：记录的 dwSize 不变，szName 以 NUL 结尾");
        check(!device.fAuthenticated || device.fRemembered, which + "：已配对（fAuthenticated）的设备也已记住（fRemembered）");
    }
}

// Each flag alone reports the devices of its kind, and every device of a
// search of every kind is of at least one.
void filterChecks(HANDLE radio, const std::vector<BLUETOOTH_DEVICE_INFO> &every)
{
    const struct {
        const char *flag;
        BOOL BLUETOOTH_DEVICE_SEARCH_PARAMS::*param;
        bool (*kind)(const BLUETOOTH_DEVICE_INFO &);
    } flags[] = {
        {"fReturnAuthenticated", &BLUETOOTH_DEVICE_SEARCH_PARAMS::fReturnAuthenticated,
         [](const BLUETOOTH_DEVICE_INFO &d) { return d.fAuthenticated != FALSE; }},
        {"fReturnRemembered", &BLUETOOTH_DEVICE_SEARCH_PARAMS::fReturnRemembered,
         [](const BLUETOOTH_DEVICE_INFO &d) { return d.fRemembered != FALSE; }},
        {"fReturnConnected", &BLUETOOTH_DEVICE_SEARCH_PARAMS::fReturnConnected,
         [](const BLUETOOTH_DEVICE_INFO &d) { return d.fConnected != FALSE; }},
        {"fReturnUnknown", &BLUETOOTH_DEVICE_SEARCH_PARAMS::fReturnUnknown,
         [](const BLUETOOTH_DEVICE_INFO &d) { return !d.fAuthenticated && !d.fRemembered; }},
    };
    std::set<std::string> ofSomeKind;
    for (const auto &f : flags) {
        BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radio, false);
        btsp.fReturnAuthenticated = btsp.fReturnRemembered = btsp.fReturnConnected = btsp.fReturnUnknown = FALSE;
        btsp.*f.param = TRUE;
        const std::vector<BLUETOOTH_DEVICE_INFO> found = search(btsp, std::string("只设 ") + f.flag);
        for (const BLUETOOTH_DEVICE_INFO &device : found)
            check(f.kind(device), std::string("只设 ") + f.flag + " 时报告了 " + formatBtAddress(device.Address)
                                      + "，它不是这一类");
        const std::set<std::string> kind = addresses(found);
        ofSomeKind.insert(kind.begin(), kind.end());
    }
    check(addresses(every) == ofSomeKind, "四类都搜时报告了 " + listed(addresses(every))
                                               + "，各搜一类合起来是 " + listed(ofSomeKind));
}

// The first radio's devices, without an inquiry.
std::vector<BLUETOOTH_DEVICE_INFO> knownDevices(HANDLE radio)
{
    const std::vector<BLUETOOTH_DEVICE_INFO> known = search(searchParams(radio, false), "第一个适配器的设备");
    recordChecks(known, "第一个适配器的设备");
    return known;
}

} // namespace

void callContract()
{
    // A radio search that finds a radio clears the caller's last error.
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {sizeof btfrp};
    HANDLE first = nullptr;
    SetLastError(UNCHANGED_LAST_ERROR);
    HBLUETOOTH_RADIO_FIND radioSearch = BluetoothFindFirstRadio(&btfrp, &first);
    check(radioSearch != nullptr, "BluetoothFindFirstRadio 找到蓝牙适配器");
    if (radioSearch == nullptr) {
        note("没有找到蓝牙适配器，其余的检查没有做（no radio: the other checks were not made）");
        return;
    }
    checkCode(GetLastError(), ERROR_SUCCESS, "BluetoothFindFirstRadio 找到适配器时的 GetLastError");
    check(CloseHandle(first) != FALSE, "CloseHandle 关闭适配器句柄");
    check(BluetoothFindRadioClose(radioSearch) != FALSE, "BluetoothFindRadioClose");

    // The address of a record to update must be one that a search found.
    BLUETOOTH_DEVICE_INFO unfound = deviceRecord();
    unfound.Address = addressOf(SOMEONE);
    check(BluetoothUpdateDeviceRecord(&unfound) != ERROR_SUCCESS,
          "BluetoothUpdateDeviceRecord 更新没有搜索到的设备：应失败");
    argumentChecks();
    const std::vector<HANDLE> radios = openRadios();
    if (radios.empty())
        return;
    radioChecks(radios);

    // hRadio NULL: an inquiry on every radio.
    const std::vector<BLUETOOTH_DEVICE_INFO> everywhere = search(searchParams(nullptr, true), "所有适配器");
    recordChecks(everywhere, "在所有适配器上搜索（hRadio 为 NULL）");
    const std::vector<BLUETOOTH_DEVICE_INFO> known = knownDevices(radios[0]);
    if (known.empty())
        note("第一个适配器不知道任何设备：没有检查搜索条件和设备的调用");
    else
        filterChecks(radios[0], known);
    for (const BLUETOOTH_DEVICE_INFO &device : known) {
        BLUETOOTH_DEVICE_INFO record = device;
        checkCode(BluetoothUpdateDeviceRecord(&record), ERROR_SUCCESS,
                  "BluetoothUpdateDeviceRecord（" + formatBtAddress(device.Address) + "，名称不变）");
        if (!device.fAuthenticated)
            continue;
        // Pairing a device that is paired already pairs nothing.
        WCHAR code[] = {u'0', u'0', u'0', u'0', 0};
        checkCode(BluetoothAuthenticateDevice(nullptr, radios[0], &record, code, 4), ERROR_NO_MORE_ITEMS,
                  "BluetoothAuthenticateDevice（" + formatBtAddress(device.Address) + "，已配对）");
    }

    // A closed search is no search; a closed radio is no radio.
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radios[0], false);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    if (devices != nullptr) {
        BLUETOOTH_DEVICE_INFO resized = deviceRecord();
        resized.dwSize = 0;
        checkFailure(BluetoothFindNextDevice(devices, &resized) == FALSE, ERROR_REVISION_MISMATCH,
                     "BluetoothFindNextDevice，设备记录的 dwSize 为 0");
        checkFailure(BluetoothFindNextDevice(devices, nullptr) == FALSE, ERROR_INVALID_PARAMETER,
                     "BluetoothFindNextDevice(..., NULL)");
        check(BluetoothFindDeviceClose(devices) != FALSE, "BluetoothFindDeviceClose");
        checkFailure(BluetoothFindNextDevice(devices, &btdi) == FALSE, ERROR_INVALID_HANDLE,
                     "BluetoothFindNextDevice，搜索已关闭");
        checkFailure(BluetoothFindDeviceClose(devices) == FALSE, ERROR_INVALID_HANDLE,
                     "BluetoothFindDeviceClose，搜索已关闭");
    }
    closeRadios(radios);
    BLUETOOTH_RADIO_INFO bri = radioRecord();
    checkCode(BluetoothGetRadioInfo(radios[0], &bri), ERROR_INVALID_HANDLE, "BluetoothGetRadioInfo，适配器句柄已关闭");
}

int contractFailures()
{
    return checksFailed();
}

void argumentContract()
{
    argumentChecks();
}

void threadContract(int rounds)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([rounds] {
            for (int round = 0; round < rounds; ++round) {
                argumentChecks();
                const std::vector<HANDLE> radios = openRadios();
                radioChecks(radios);
                if (!radios.empty())
                    knownDevices(radios[0]);
                // Inquiries on every radio at once, among the other calls.
                recordChecks(search(searchParams(nullptr, true), "同时搜索"), "与其他调用同时搜索");
                closeRadios(radios);
                roundDone();
            }
        });
    for (std::thread &thread : threads)
        thread.join();
}
