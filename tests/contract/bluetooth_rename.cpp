// Gives a device a new name through BluetoothUpdateDeviceRecord, as a
// program that keeps its own names for devices would, and shows what the
// listings say before and after:
//
//   bluetooth_rename ADDRESS NAME
//
// prints "before: <name>", "update: <code>" and "after: <name>" (UTF-8).
// Exit code 0 when the device was found both times, 1 otherwise.
#include <platform_bluetooth.h>

#include <bt_text.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The device's record from a search of every radio, if it is listed.
bool listedRecord(const BLUETOOTH_ADDRESS &address, BLUETOOTH_DEVICE_INFO &record)
{
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp;
    std::memset(&btsp, 0, sizeof btsp);
    btsp.dwSize = sizeof btsp;
    btsp.fReturnAuthenticated = btsp.fReturnRemembered = btsp.fReturnUnknown = btsp.fReturnConnected = TRUE;
    btsp.fIssueInquiry = TRUE;
    btsp.cTimeoutMultiplier = 1;
    BLUETOOTH_DEVICE_INFO btdi;
    std::memset(&btdi, 0, sizeof btdi);
    btdi.dwSize = sizeof btdi;
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    bool found = false;
    if (devices != nullptr) {
        do
            if (sameBtAddress(btdi.Address, address)) {
                record = btdi;
                found = true;
            }
        while (BluetoothFindNextDevice(devices, &btdi));
        BluetoothFindDeviceClose(devices);
    }
    return found;
}

std::string nameText(const BLUETOOTH_DEVICE_INFO &record)
{
    const std::u16string name = btNameOf(record.szName);
    return encodeUtf8(name.data(), name.size());
}

} // namespace

int main(int argc, char **argv)
{
    BLUETOOTH_ADDRESS address{};
    std::u16string name;
    if (argc != 3 || !parseBtAddressText(argv[1], address) || !decodeUtf8(argv[2], name)
        || name.size() >= BLUETOOTH_MAX_NAME_SIZE) {
        std::fprintf(stderr, "usage: bluetooth_rename ADDRESS NAME (an address like 0A:0B:0C:0D:0E:0F, a UTF-8 name"
                             " of at most 247 UTF-16 units)\n");
        return 2;
    }
    BLUETOOTH_DEVICE_INFO record;
    if (!listedRecord(address, record)) {
        std::printf("before: not listed\n");
        return 1;
    }
    std::printf("before: %s\n", nameText(record).c_str());
    std::memset(record.szName, 0, sizeof record.szName);
    copyBtName(name, record.szName);
    std::printf("update: %lu\n", static_cast<unsigned long>(BluetoothUpdateDeviceRecord(&record)));
    if (!listedRecord(address, record)) {
        std::printf("after: not listed\n");
        return 1;
    }
    std::printf("after: %s\n", nameText(record).c_str());
    return 0;
}
