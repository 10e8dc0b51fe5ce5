#include "contract_checks.h"

#include <bt_text.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

namespace {

std::atomic<int> checks{0};
std::atomic<int> rounds{0};
std::mutex printing;
std::vector<std::string> failed;

// The names of the codes that the calls answer with, as engineers search
// for them.
std::string codeName(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return "ERROR_SUCCESS";
    case ERROR_INVALID_HANDLE:
        return "ERROR_INVALID_HANDLE";
    case ERROR_NOT_READY:
        return "ERROR_NOT_READY";
    case ERROR_GEN_FAILURE:
        return "ERROR_GEN_FAILURE";
    case ERROR_INVALID_PARAMETER:
        return "ERROR_INVALID_PARAMETER";
    case ERROR_NO_MORE_ITEMS:
        return "ERROR_NO_MORE_ITEMS";
    case ERROR_DEVICE_NOT_CONNECTED:
        return "ERROR_DEVICE_NOT_CONNECTED";
    case ERROR_NOT_FOUND:
        return "ERROR_NOT_FOUND";
    case ERROR_REVISION_MISMATCH:
        return "ERROR_REVISION_MISMATCH";
    case ERROR_TIMEOUT:
        return "ERROR_TIMEOUT";
    case ERROR_CANCELLED:
        return "ERROR_CANCELLED";
    case ERROR_SERVICE_NOT_ACTIVE:
        return "ERROR_SERVICE_NOT_ACTIVE";
    case UNCHANGED_LAST_ERROR:
        return "未改动";
    default:
        return "";
    }
}

std::string codeText(DWORD code)
{
    const std::string name = codeName(code);
    return std::to_string(code) + (name.empty() ? "" : "（" + name + "）");
}

} // namespace

void say(const std::string &line)
{
    std::lock_guard<std::mutex> lock(printing);
    std::cout << line << std::endl;
}

void check(bool held, const std::string &what)
{
    ++checks;
    if (held)
        return;
    {
        std::lock_guard<std::mutex> lock(printing);
        failed.push_back(what);
    }
    say("不符（FAIL）：" + what);
}

void checkCode(DWORD got, DWORD expected, const std::string &what)
{
    check(got == expected, what + "：得到 " + codeText(got) + "，应为 " + codeText(expected));
}

void checkFailure(bool failed, DWORD expected, const std::string &what)
{
    const DWORD code = GetLastError();
    check(failed, what + "：应失败");
    checkCode(code, expected, what + " 之后的 GetLastError");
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
    std::lock_guard<std::mutex> lock(printing);
    return static_cast<int>(failed.size());
}

std::vector<std::string> failedChecks()
{
    std::lock_guard<std::mutex> lock(printing);
    return failed;
}

void roundDone()
{
    ++rounds;
}

int roundsDone()
{
    return rounds.load();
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
    check(search != nullptr, "BluetoothFindFirstRadio 找到蓝牙适配器");
    if (search == nullptr)
        return radios;
    do
        radios.push_back(radio);
    while (BluetoothFindNextRadio(search, &radio));
    checkCode(GetLastError(), ERROR_NO_MORE_ITEMS, "BluetoothFindNextRadio 越过最后一个适配器");
    check(BluetoothFindRadioClose(search) != FALSE, "BluetoothFindRadioClose 关闭进行中的适配器搜索");
    return radios;
}

void closeRadios(const std::vector<HANDLE> &radios)
{
    for (HANDLE radio : radios)
        check(CloseHandle(radio) != FALSE, "CloseHandle 关闭适配器句柄");
}

std::vector<BLUETOOTH_DEVICE_INFO> search(BLUETOOTH_DEVICE_SEARCH_PARAMS btsp, const std::string &what)
{
    std::vector<BLUETOOTH_DEVICE_INFO> found;
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    // A search that finds a device clears the caller's last error.
    SetLastError(UNCHANGED_LAST_ERROR);
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    if (devices == nullptr) {
        checkCode(GetLastError(), ERROR_NO_MORE_ITEMS, what + "：BluetoothFindFirstDevice 什么也没找到时");
        return found;
    }
    checkCode(GetLastError(), ERROR_SUCCESS, what + "：BluetoothFindFirstDevice 找到设备时");
    do {
        found.push_back(btdi);
        btdi = deviceRecord();
    } while (BluetoothFindNextDevice(devices, &btdi));
    checkCode(GetLastError(), ERROR_NO_MORE_ITEMS, what + "：BluetoothFindNextDevice 越过最后一个设备");
    check(BluetoothFindDeviceClose(devices) != FALSE, what + "：BluetoothFindDeviceClose 关闭进行中的设备搜索");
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
