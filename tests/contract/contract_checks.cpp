#include "contract_checks.h"

#include <bt_text.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::atomic<int> checks{0};
std::atomic<int> failures{0};
std::mutex printing;

void say(const std::string &line)
{
    std::lock_guard<std::mutex> lock(printing);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

void check(bool held, const std::string &what)
{
    ++checks;
    if (held)
        return;
    ++failures;
    say("不符（FAIL）：" + what);
}

void checkCode(DWORD got, DWORD expected, const std::string &what)
{
    check(got == expected, what + ": got " + std::to_string(got) + ", expected " + std::to_string(expected));
}

void checkFailure(bool failed, DWORD expected, const std::string &what)
{
    const DWORD code = GetLastError();
    check(failed, what + " fails");
    checkCode(code, expected, what);
}

void note(const std::string &what)
{
    say("说明（NOTE）：" + what);
}

int checksMade()
{
    return checks.load();
}

int checksFailed()
{
    return failures.load();
}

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

BLUETOOTH_RADIO_INFO radioRecord()
{
    BLUETOOTH_RADIO_INFO bri;
    std::memset(&bri, 0, sizeof bri);
    bri.dwSize = sizeof bri;
    return bri;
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

std::vector<BLUETOOTH_DEVICE_INFO> search(BLUETOOTH_DEVICE_SEARCH_PARAMS btsp, const std::string &what)
{
    std::vector<BLUETOOTH_DEVICE_INFO> found;
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    // A search that finds a device clears the caller's last error.
    SetLastError(0xDEADBEEF);
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    if (devices == nullptr) {
        checkCode(GetLastError(), ERROR_NO_MORE_ITEMS, what + ": BluetoothFindFirstDevice finding nothing");
        return found;
    }
    checkCode(GetLastError(), ERROR_SUCCESS, what + ": BluetoothFindFirstDevice finding a device");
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

const BLUETOOTH_DEVICE_INFO *deviceWith(const std::vector<BLUETOOTH_DEVICE_INFO> &devices, const char *address)
{
    for (const BLUETOOTH_DEVICE_INFO &device : devices)
        if (formatBtAddress(device.Address) == address)
            return &device;
    return nullptr;
}

bool terminatedName(const WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE])
{
    for (WCHAR unit : field)
        if (unit == 0)
            return true;
    return false;
}
