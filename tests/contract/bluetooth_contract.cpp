// The contract of the nine Bluetooth calls, as a program: run it against
// any Bluetooth that a program may reach (on Windows the system's
// bthprops, or the simulated bthprops.cpl beside it; on Linux the front
// over the build's backend). It prints a line for each check that did not
// hold and a summary, and ends 0 when all held.
//
//   bluetooth_contract [calls]   the contract, from one thread: on a station
//                                PC it says where this PC's Windows and the
//                                rehearsal differ; pairs nothing
//   bluetooth_contract threads [ROUNDS]
//                                the checks that change nothing, from eight
//                                threads at once (25 rounds unless given)
//   bluetooth_contract neighbourhood
//                                what a rehearsal of probe_neighbourhood.json
//                                (beside this file) must report, pairing its
//                                phone among it
//   bluetooth_contract neighbourhood-threads
//                                what stays the same there however often it
//                                is asked, from eight threads at once
//   bluetooth_contract inquiring the calls that must answer at once while
//                                another thread's inquiry runs in that
//                                neighbourhood (an inquiry unit must last
//                                about its real 1.28 s)
#include "bluetooth_contract.h"
#include "contract_checks.h"

#include <platform_bluetooth.h>

#include <bt_text.h>
#include <console_line.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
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

void checkDevices(const std::vector<BLUETOOTH_DEVICE_INFO> &devices, const std::set<std::string> &expected,
                  const std::string &what)
{
    const std::set<std::string> found = addresses(devices);
    check(found == expected && found.size() == devices.size(),
          what + ": found " + listed(found) + ", expected " + listed(expected));
}

// What stays the same however often it is asked: the radios and their
// records, the devices known on the first radio, the search flags, and
// pairing a device that is paired already.
void steadyChecks()
{
    const std::vector<HANDLE> radios = openRadios();
    check(radios.size() == 2, "two radios, found " + std::to_string(radios.size()));
    if (radios.size() != 2) {
        closeRadios(radios);
        return;
    }
    BLUETOOTH_RADIO_INFO bri = radioRecord();
    checkCode(BluetoothGetRadioInfo(radios[0], &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo of the first radio");
    check(formatBtAddress(bri.address) == FIRST_RADIO && btNameOf(bri.szName) == u"Probe radio"
              && bri.ulClassofDevice == 0x1C010C && bri.manufacturer == 0x0002 && bri.lmpSubversion == 0x1234,
          "the first radio's record: " + formatBtAddress(bri.address) + ", class " + std::to_string(bri.ulClassofDevice)
              + ", manufacturer " + std::to_string(bri.manufacturer) + ", LMP subversion "
              + std::to_string(bri.lmpSubversion));
    checkCode(BluetoothGetRadioInfo(radios[1], &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo of the second radio");
    check(formatBtAddress(bri.address) == SECOND_RADIO, "the second radio's address: " + formatBtAddress(bri.address));

    // Without an inquiry: what the first radio knows.
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radios[0], false);
    checkDevices(search(btsp, "every kind"), {PHONE, PAIRED, REMEMBERED}, "every kind of device of the first radio");
    btsp.fReturnUnknown = btsp.fReturnConnected = btsp.fReturnRemembered = FALSE;
    const std::vector<BLUETOOTH_DEVICE_INFO> paired = search(btsp, "authenticated");
    checkDevices(paired, {PAIRED}, "fReturnAuthenticated alone");
    btsp.fReturnAuthenticated = FALSE;
    btsp.fReturnRemembered = TRUE;
    checkDevices(search(btsp, "remembered"), {PAIRED, REMEMBERED}, "fReturnRemembered alone");
    btsp.fReturnRemembered = FALSE;
    btsp.fReturnUnknown = TRUE;
    checkDevices(search(btsp, "unknown"), {PHONE}, "fReturnUnknown alone");
    btsp.fReturnUnknown = FALSE;
    btsp.fReturnConnected = TRUE;
    checkDevices(search(btsp, "connected"), {}, "fReturnConnected alone");

    if (!paired.empty()) {
        const BLUETOOTH_DEVICE_INFO &headset = paired[0];
        check(headset.fAuthenticated && headset.fRemembered && !headset.fConnected
                  && headset.ulClassofDevice == 0x240404 && btNameOf(headset.szName) == u"旧耳机",
              "the paired headset's record");
        BLUETOOTH_DEVICE_INFO again = headset;
        WCHAR code[] = {u'7', u'3', u'1', u'5', 0};
        checkCode(BluetoothAuthenticateDevice(nullptr, radios[0], &again, code, 4), ERROR_NO_MORE_ITEMS,
                  "BluetoothAuthenticateDevice of a device already authenticated");
        checkCode(BluetoothUpdateDeviceRecord(&again), ERROR_SUCCESS, "BluetoothUpdateDeviceRecord, name unchanged");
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
          "BluetoothUpdateDeviceRecord of a device that no search found fails");
    steadyChecks();

    std::vector<HANDLE> radios = openRadios();
    if (radios.size() != 2)
        return;

    // A closed search is no search.
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radios[0], false);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    check(devices != nullptr, "a device search of the first radio");
    check(BluetoothFindDeviceClose(devices) != FALSE, "BluetoothFindDeviceClose");
    checkFailure(BluetoothFindNextDevice(devices, &btdi) == FALSE, ERROR_INVALID_HANDLE,
                 "BluetoothFindNextDevice of a closed search");
    checkFailure(BluetoothFindDeviceClose(devices) == FALSE, ERROR_INVALID_HANDLE,
                 "BluetoothFindDeviceClose of a closed search");

    // hRadio NULL: an inquiry on every radio. The second radio's first
    // inquiry finds the passing device, not yet the late one.
    const std::vector<BLUETOOTH_DEVICE_INFO> everywhere = search(searchParams(nullptr, true), "every radio");
    checkDevices(everywhere, {PHONE, PAIRED, REMEMBERED, PASSING}, "an inquiry on every radio (hRadio NULL)");
    const BLUETOOTH_DEVICE_INFO *phone = deviceWith(everywhere, PHONE);
    const BLUETOOTH_DEVICE_INFO *remembered = deviceWith(everywhere, REMEMBERED);
    if (phone != nullptr && remembered != nullptr) {
        check(!isZero(phone->stLastSeen) && phone->stLastSeen.wYear >= 2024 && isZero(phone->stLastUsed),
              "the phone's record: seen by the inquiry, never used");
        check(phone->ulClassofDevice == 0x5A020C && btNameOf(phone->szName) == u"测试手机",
              "the phone's class of device and name");
        check(isZero(remembered->stLastSeen) && remembered->fRemembered && !remembered->fAuthenticated,
              "the remembered device's record: out of range, never seen");
    }
    // The second inquiry of the second radio: the late device is in range,
    // the passing one is gone.
    checkDevices(search(searchParams(radios[1], true), "second inquiry"), {LATE},
                 "the second radio's second inquiry");

    // Pairing: the right code pairs, and the record says so; a second time
    // the device is already authenticated.
    if (phone != nullptr) {
        BLUETOOTH_DEVICE_INFO record = *phone;
        WCHAR code[] = {u'7', u'3', u'1', u'5', 0};
        checkCode(BluetoothAuthenticateDevice(nullptr, radios[0], &record, code, 4), ERROR_SUCCESS,
                  "BluetoothAuthenticateDevice of the phone with its code");
        check(record.fAuthenticated != FALSE, "a paired device's record is marked authenticated");
        checkCode(BluetoothAuthenticateDevice(nullptr, nullptr, &record, code, 4), ERROR_NO_MORE_ITEMS,
                  "BluetoothAuthenticateDevice of the phone once more");
        const std::vector<BLUETOOTH_DEVICE_INFO> after = search(searchParams(radios[0], false), "after pairing");
        const BLUETOOTH_DEVICE_INFO *paired = deviceWith(after, PHONE);
        check(paired != nullptr && paired->fAuthenticated && !isZero(paired->stLastUsed),
              "the paired phone is listed as authenticated, with a last-used time");

        // The cache keeps a new name.
        const char16_t renamed[] = u"Renamed phone";
        for (std::size_t i = 0; i < sizeof renamed / sizeof renamed[0]; ++i)
            record.szName[i] = renamed[i];
        checkCode(BluetoothUpdateDeviceRecord(&record), ERROR_SUCCESS, "BluetoothUpdateDeviceRecord with a new name");
        const std::vector<BLUETOOTH_DEVICE_INFO> named = search(searchParams(radios[0], false), "after renaming");
        const BLUETOOTH_DEVICE_INFO *listedPhone = deviceWith(named, PHONE);
        check(listedPhone != nullptr && btNameOf(listedPhone->szName) == u"Renamed phone",
              "the next listing shows the updated name");
    }

    // A radio given to the pairing limits it to that radio: the second
    // radio's device is not paired through the first.
    {
        search(searchParams(radios[1], true), "the second radio's inquiry");
        BLUETOOTH_DEVICE_INFO late = deviceRecord();
        late.Address = addressOf(LATE);
        WCHAR code[] = {'7', '3', '1', '5', 0};
        check(BluetoothAuthenticateDevice(nullptr, radios[0], &late, code, 4) != ERROR_SUCCESS,
              "BluetoothAuthenticateDevice of the second radio's device through the first radio fails");
        const std::vector<BLUETOOTH_DEVICE_INFO> second = search(searchParams(radios[1], false), "late");
        const BLUETOOTH_DEVICE_INFO *listedLate = deviceWith(second, LATE);
        check(listedLate != nullptr && !listedLate->fAuthenticated,
              "the second radio's device is not paired by a pairing on the first radio");
    }

    // Every name handed out ends in a NUL inside the field, even after a
    // record of a name that fills the field.
    {
        BLUETOOTH_DEVICE_INFO full = deviceRecord();
        full.Address = addressOf(PHONE);
        for (WCHAR &unit : full.szName)
            unit = u'n';
        BluetoothUpdateDeviceRecord(&full);
        const std::vector<BLUETOOTH_DEVICE_INFO> first = search(searchParams(radios[0], false), "full");
        const BLUETOOTH_DEVICE_INFO *listedPhone = deviceWith(first, PHONE);
        check(listedPhone != nullptr && listedPhone->szName[BLUETOOTH_MAX_NAME_SIZE - 1] == 0
                  && btNameOf(listedPhone->szName).size() == BLUETOOTH_MAX_NAME_SIZE - 1,
              "a name of 248 characters comes back as 247 and a NUL");
    }

    // A radio handle: a duplicate is the same radio; a closed one is none.
    BLUETOOTH_RADIO_INFO bri = radioRecord();
    HANDLE first = radios[0];
#ifdef _WIN32
    HANDLE copy = nullptr;
    check(DuplicateHandle(GetCurrentProcess(), first, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)
              != FALSE,
          "DuplicateHandle of a radio");
    checkCode(BluetoothGetRadioInfo(copy, &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo of a duplicated radio");
    check(formatBtAddress(bri.address) == FIRST_RADIO, "a duplicated radio handle is the same radio");
    check(CloseHandle(copy) != FALSE, "CloseHandle of the duplicate");
#endif
    closeRadios(radios);
    checkCode(BluetoothGetRadioInfo(first, &bri), ERROR_INVALID_HANDLE, "BluetoothGetRadioInfo of a closed radio");
}

void neighbourhoodEightThreads()
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int round = 0; round < 25; ++round) {
                steadyChecks();
                // Inquiries on every radio at once; the second radio's
                // devices depend on how many ran, the first radio's do not.
                const std::set<std::string> found = addresses(search(searchParams(nullptr, true), "concurrent"));
                check(found.count(PHONE) && found.count(PAIRED) && found.count(REMEMBERED),
                      "an inquiry among others finds the first radio's devices: " + listed(found));
            }
        });
    for (std::thread &thread : threads)
        thread.join();
}

// While one thread's inquiry runs on the second radio, every call that is
// not an inquiry on that radio answers at once: each must return before
// that inquiry has ended.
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
        search(btsp, "the long inquiry");
        ended = true;
    });
    while (!started)
        std::this_thread::yield();
    // Time for the inquiry to begin its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<HANDLE> others = openRadios();
    check(!ended, "BluetoothFindFirstRadio answers during another thread's inquiry");
    BLUETOOTH_RADIO_INFO bri = radioRecord();
    checkCode(BluetoothGetRadioInfo(radios[1], &bri), ERROR_SUCCESS, "BluetoothGetRadioInfo during an inquiry");
    check(!ended, "BluetoothGetRadioInfo answers during another thread's inquiry");
    const std::vector<BLUETOOTH_DEVICE_INFO> known = search(searchParams(radios[0], false), "during an inquiry");
    check(!ended, "a search without an inquiry answers during another thread's inquiry");
    BLUETOOTH_DEVICE_INFO phone = deviceRecord();
    phone.Address = addressOf(PHONE);
    WCHAR code[] = {'7', '3', '1', '5', 0};
    checkCode(BluetoothAuthenticateDevice(nullptr, radios[0], &phone, code, 4), ERROR_SUCCESS,
              "BluetoothAuthenticateDevice on the first radio during an inquiry on the second");
    check(!ended, "a pairing on another radio answers during an inquiry");
    BluetoothUpdateDeviceRecord(&phone);
    check(!ended, "BluetoothUpdateDeviceRecord answers during an inquiry");
    inquiry.join();
    closeRadios(others);
    closeRadios(radios);
}

} // namespace

int main(int argc, char **argv)
{
    useConsoleText();
    const std::string mode = argc >= 2 ? argv[1] : "calls";
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 25;
    if (mode == "calls" && argc <= 2)
        callContract();
    else if (mode == "threads" && rounds > 0)
        threadContract(rounds);
    else if (mode == "neighbourhood" && argc == 2)
        neighbourhoodOneThread();
    else if (mode == "neighbourhood-threads" && argc == 2)
        neighbourhoodEightThreads();
    else if (mode == "inquiring" && argc == 2)
        inquiring();
    else {
        std::fprintf(stderr, "usage: bluetooth_contract [calls | threads [ROUNDS] | neighbourhood | "
                             "neighbourhood-threads | inquiring]\n");
        return 2;
    }
    const int made = checksMade(), failed = checksFailed();
    std::printf("共 %d 项检查，%d 项与 Windows 的约定相符（%d of %d checks held）\n", made, made - failed,
                made - failed, made);
    return failed == 0 ? 0 : 1;
}
