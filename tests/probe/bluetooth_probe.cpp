// Calls the nine Bluetooth functions of bthprops the way Microsoft documents
// them and checks that each answers as documented: the argument and size
// checks, the search flags, the records, the handles and their lifetimes.
// It knows the neighbourhood it runs in (probe_neighbourhood.json beside this
// file) and nothing of the library behind the calls.
//
//   bluetooth_probe one     every check, from one thread
//   bluetooth_probe eight   the checks that do not change the neighbourhood,
//                           from eight threads at once, many times
//   bluetooth_probe inquiring  the calls that must answer at once while
//                           another thread's inquiry runs (an inquiry unit
//                           must last about its real 1.28 s)
//
// Prints one line per failed check and a summary; exit code 0 when all held.
#include <platform_bluetooth.h>

#include <bt_text.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> checks{0};
std::atomic<int> failures{0};
std::mutex printing;

void check(bool held, const std::string &what)
{
    ++checks;
    if (held)
        return;
    ++failures;
    std::lock_guard<std::mutex> lock(printing);
    std::printf("FAIL %s\n", what.c_str());
}

void checkCode(DWORD got, DWORD documented, const std::string &what)
{
    check(got == documented, what + ": got " + std::to_string(got) + ", documented " + std::to_string(documented));
}

// The neighbourhood of probe_neighbourhood.json.
const char *const FIRST_RADIO = "00:1A:7D:DA:71:13";
const char *const SECOND_RADIO = "00:1A:7D:DA:71:14";
const char *const PHONE = "0A:00:00:00:00:01";       // first radio; in range; pin 7315
const char *const PAIRED = "0A:00:00:00:00:02";      // first radio; paired; out of range
const char *const REMEMBERED = "0A:00:00:00:00:03";  // first radio; remembered; out of range
const char *const LATE = "0B:00:00:00:00:01";        // second radio; in range from its 2nd inquiry
const char *const PASSING = "0B:00:00:00:00:02";     // second radio; in range at its 1st inquiry only

BLUETOOTH_ADDRESS addressOf(const char *text)
{
    BLUETOOTH_ADDRESS address{};
    parseBtAddressText(text, address);
    return address;
}

bool isZero(const SYSTEMTIME &time)
{
    const SYSTEMTIME zero{};
    return std::memcmp(&time, &zero, sizeof zero) == 0;
}

BLUETOOTH_DEVICE_INFO deviceRecord()
{
    BLUETOOTH_DEVICE_INFO btdi;
    std::memset(&btdi, 0, sizeof btdi);
    btdi.dwSize = sizeof btdi;
    return btdi;
}

BLUETOOTH_DEVICE_SEARCH_PARAMS searchParams(HANDLE radio, bool inquiry)
{
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp;
    std::memset(&btsp, 0, sizeof btsp);
    btsp.dwSize = sizeof btsp;
    btsp.fReturnAuthenticated = btsp.fReturnRemembered = btsp.fReturnUnknown = btsp.fReturnConnected = TRUE;
    btsp.fIssueInquiry = inquiry ? TRUE : FALSE;
    btsp.cTimeoutMultiplier = 1;
    btsp.hRadio = radio;
    return btsp;
}

// Every radio, opened, in the stack's order.
std::vector<HANDLE> openRadios()
{
    std::vector<HANDLE> radios;
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {sizeof btfrp};
    HANDLE radio = nullptr;
    HBLUETOOTH_RADIO_FIND search = BluetoothFindFirstRadio(&btfrp, &radio);
    check(search != nullptr, "BluetoothFindFirstRadio finds a radio");
    if (search == nullptr)
        return radios;
    do
        radios.push_back(radio);
    while (BluetoothFindNextRadio(search, &radio));
    checkCode(GetLastError(), ERROR_NO_MORE_ITEMS, "BluetoothFindNextRadio past the last radio");
    check(BluetoothFindRadioClose(search) != FALSE, "BluetoothFindRadioClose of an open search");
    return radios;
}

void closeRadios(const std::vector<HANDLE> &radios)
{
    for (HANDLE radio : radios)
        check(CloseHandle(radio) != FALSE, "CloseHandle of a radio");
}

// The devices a search reports, by address, with their records.
std::vector<BLUETOOTH_DEVICE_INFO> search(BLUETOOTH_DEVICE_SEARCH_PARAMS btsp, const std::string &what)
{
    std::vector<BLUETOOTH_DEVICE_INFO> found;
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    // A search that finds a device clears the caller's last error.
    SetLastError(0xDEADBEEF);
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    if (devices != nullptr)
        checkCode(GetLastError(), ERROR_SUCCESS, what + ": BluetoothFindFirstDevice finding a device");
    if (devices == nullptr) {
        checkCode(GetLastError(), ERROR_NO_MORE_ITEMS, what + ": BluetoothFindFirstDevice finding nothing");
        return found;
    }
    do {
        found.push_back(btdi);
        btdi = deviceRecord();
    } while (BluetoothFindNextDevice(devices, &btdi));
    checkCode(GetLastError(), ERROR_NO_MORE_ITEMS, what + ": BluetoothFindNextDevice past the last device");
    check(BluetoothFindDeviceClose(devices) != FALSE, what + ": BluetoothFindDeviceClose of an open search");
    return found;
}

std::set<std::string> addresses(const std::vector<BLUETOOTH_DEVICE_INFO> &devices)
{
    std::set<std::string> found;
    for (const BLUETOOTH_DEVICE_INFO &device : devices)
        found.insert(formatBtAddress(device.Address));
    return found;
}

std::string listed(const std::set<std::string> &found)
{
    std::string text;
    for (const std::string &address : found)
        text += " " + address;
    return "{" + text + " }";
}

void checkDevices(const std::vector<BLUETOOTH_DEVICE_INFO> &devices, const std::set<std::string> &expected,
                  const std::string &what)
{
    const std::set<std::string> found = addresses(devices);
    check(found == expected && found.size() == devices.size(),
          what + ": found " + listed(found) + ", expected " + listed(expected));
}

const BLUETOOTH_DEVICE_INFO *deviceWith(const std::vector<BLUETOOTH_DEVICE_INFO> &devices, const char *address)
{
    for (const BLUETOOTH_DEVICE_INFO &device : devices)
        if (formatBtAddress(device.Address) == address)
            return &device;
    return nullptr;
}

// The argument and size checks, which change nothing.
void argumentChecks()
{
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {sizeof btfrp};
    BLUETOOTH_FIND_RADIO_PARAMS badFrp = {0};
    HANDLE radio = nullptr;
    check(BluetoothFindFirstRadio(nullptr, &radio) == nullptr, "BluetoothFindFirstRadio(NULL) fails");
    checkCode(GetLastError(), ERROR_INVALID_PARAMETER, "BluetoothFindFirstRadio(NULL, ...)");
    check(BluetoothFindFirstRadio(&btfrp, nullptr) == nullptr, "BluetoothFindFirstRadio(..., NULL) fails");
    checkCode(GetLastError(), ERROR_INVALID_PARAMETER, "BluetoothFindFirstRadio(..., NULL)");
    check(BluetoothFindFirstRadio(&badFrp, &radio) == nullptr, "BluetoothFindFirstRadio with dwSize 0 fails");
    checkCode(GetLastError(), ERROR_REVISION_MISMATCH, "BluetoothFindFirstRadio with dwSize 0");
    check(BluetoothFindNextRadio(nullptr, &radio) == FALSE, "BluetoothFindNextRadio(NULL) fails");
    checkCode(GetLastError(), ERROR_INVALID_HANDLE, "BluetoothFindNextRadio(NULL)");
    check(BluetoothFindRadioClose(nullptr) == FALSE, "BluetoothFindRadioClose(NULL) fails");
    checkCode(GetLastError(), ERROR_INVALID_HANDLE, "BluetoothFindRadioClose(NULL)");

    BLUETOOTH_RADIO_INFO bri;
    std::memset(&bri, 0, sizeof bri);
    bri.dwSize = sizeof bri;
    checkCode(BluetoothGetRadioInfo(nullptr, &bri), ERROR_INVALID_PARAMETER, "BluetoothGetRadioInfo(NULL, ...)");
    const std::vector<HANDLE> radios = openRadios();
    if (!radios.empty()) {
        checkCode(BluetoothGetRadioInfo(radios[0], nullptr), ERROR_INVALID_PARAMETER,
                  "BluetoothGetRadioInfo(radio, NULL)");
        BLUETOOTH_RADIO_INFO small = bri;
        small.dwSize = 0;
        checkCode(BluetoothGetRadioInfo(radios[0], &small), ERROR_REVISION_MISMATCH,
                  "BluetoothGetRadioInfo with dwSize 0");
    }

    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(nullptr, false);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    check(BluetoothFindFirstDevice(nullptr, &btdi) == nullptr, "BluetoothFindFirstDevice(NULL, ...) fails");
    checkCode(GetLastError(), ERROR_INVALID_PARAMETER, "BluetoothFindFirstDevice(NULL, ...)");
    check(BluetoothFindFirstDevice(&btsp, nullptr) == nullptr, "BluetoothFindFirstDevice(..., NULL) fails");
    checkCode(GetLastError(), ERROR_INVALID_PARAMETER, "BluetoothFindFirstDevice(..., NULL)");
    BLUETOOTH_DEVICE_SEARCH_PARAMS badSp = btsp;
    badSp.dwSize = 0;
    check(BluetoothFindFirstDevice(&badSp, &btdi) == nullptr, "BluetoothFindFirstDevice with dwSize 0 fails");
    checkCode(GetLastError(), ERROR_REVISION_MISMATCH, "BluetoothFindFirstDevice with the search's dwSize 0");
    BLUETOOTH_DEVICE_INFO badDi = deviceRecord();
    badDi.dwSize = 0;
    check(BluetoothFindFirstDevice(&btsp, &badDi) == nullptr, "BluetoothFindFirstDevice, record dwSize 0, fails");
    checkCode(GetLastError(), ERROR_REVISION_MISMATCH, "BluetoothFindFirstDevice with the record's dwSize 0");
    // The longest inquiry is 48 units of 1.28 s.
    BLUETOOTH_DEVICE_SEARCH_PARAMS tooLong = searchParams(nullptr, true);
    tooLong.cTimeoutMultiplier = 49;
    check(BluetoothFindFirstDevice(&tooLong, &btdi) == nullptr, "an inquiry of 49 units fails");
    checkCode(GetLastError(), ERROR_INVALID_PARAMETER, "an inquiry of 49 units");
    // ... whether or not an inquiry is asked for.
    BLUETOOTH_DEVICE_SEARCH_PARAMS tooLongListing = searchParams(nullptr, false);
    tooLongListing.cTimeoutMultiplier = 49;
    check(BluetoothFindFirstDevice(&tooLongListing, &btdi) == nullptr, "a listing of 49 units fails");
    checkCode(GetLastError(), ERROR_INVALID_PARAMETER, "a listing of 49 units");
    check(BluetoothFindNextDevice(nullptr, &btdi) == FALSE, "BluetoothFindNextDevice(NULL) fails");
    checkCode(GetLastError(), ERROR_INVALID_HANDLE, "BluetoothFindNextDevice(NULL)");
    check(BluetoothFindDeviceClose(nullptr) == FALSE, "BluetoothFindDeviceClose(NULL) fails");
    checkCode(GetLastError(), ERROR_INVALID_HANDLE, "BluetoothFindDeviceClose(NULL)");

    checkCode(BluetoothAuthenticateDevice(nullptr, nullptr, nullptr, nullptr, 0), ERROR_INVALID_PARAMETER,
              "BluetoothAuthenticateDevice without a record");
    BLUETOOTH_DEVICE_INFO phone = deviceRecord();
    phone.Address = addressOf(PHONE);
    WCHAR longCode[17];
    for (WCHAR &unit : longCode)
        unit = u'1';
    checkCode(BluetoothAuthenticateDevice(nullptr, nullptr, &phone, longCode, 17), ERROR_INVALID_PARAMETER,
              "BluetoothAuthenticateDevice with a passkey of 17 characters");
    checkCode(BluetoothUpdateDeviceRecord(nullptr), ERROR_INVALID_PARAMETER, "BluetoothUpdateDeviceRecord(NULL)");
    badDi.Address = addressOf(PHONE);
    checkCode(BluetoothUpdateDeviceRecord(&badDi), ERROR_REVISION_MISMATCH,
              "BluetoothUpdateDeviceRecord with dwSize 0");
    closeRadios(radios);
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
    BLUETOOTH_RADIO_INFO bri;
    std::memset(&bri, 0, sizeof bri);
    bri.dwSize = sizeof bri;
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
void oneThread()
{
    // The address of a record to update must be one that a search found:
    // the second radio's late device is nearby but no inquiry ran yet.
    BLUETOOTH_DEVICE_INFO unfound = deviceRecord();
    unfound.Address = addressOf(LATE);
    check(BluetoothUpdateDeviceRecord(&unfound) != ERROR_SUCCESS,
          "BluetoothUpdateDeviceRecord of a device that no search found fails");
    argumentChecks();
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
    check(BluetoothFindNextDevice(devices, &btdi) == FALSE, "BluetoothFindNextDevice of a closed search fails");
    checkCode(GetLastError(), ERROR_INVALID_HANDLE, "BluetoothFindNextDevice of a closed search");
    check(BluetoothFindDeviceClose(devices) == FALSE, "BluetoothFindDeviceClose of a closed search fails");
    checkCode(GetLastError(), ERROR_INVALID_HANDLE, "BluetoothFindDeviceClose of a closed search");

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
    BLUETOOTH_RADIO_INFO bri;
    std::memset(&bri, 0, sizeof bri);
    bri.dwSize = sizeof bri;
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

void eightThreads()
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int round = 0; round < 25; ++round) {
                argumentChecks();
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
    BLUETOOTH_RADIO_INFO bri;
    std::memset(&bri, 0, sizeof bri);
    bri.dwSize = sizeof bri;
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
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "one")
        oneThread();
    else if (mode == "eight")
        eightThreads();
    else if (mode == "inquiring")
        inquiring();
    else {
        std::fprintf(stderr, "usage: bluetooth_probe one|eight|inquiring\n");
        return 2;
    }
    std::printf("%d of %d checks held\n", checks.load() - failures.load(), checks.load());
    return failures.load() == 0 ? 0 : 1;
}
