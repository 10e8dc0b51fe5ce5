// Device search over BlueZ. The inquiry is a classic (BR/EDR) discovery on
// the radio's adapter for cTimeoutMultiplier x 1.28 s; the devices are then
// the org.bluez.Device1 objects of that adapter, in object-path order.
#include "platform_bluetooth.h"

#include "bluez_bus.h"
#include "bluez_radio.h"
#include "bt_text.h"
#include "sim_settings.h"

#include <vector>

struct BtDeviceFind {
    std::vector<BLUETOOTH_DEVICE_INFO> devices;
    std::size_t next;
};

namespace {

const double INQUIRY_UNIT_SECONDS = 1.28;

// Runs a classic discovery on the adapter at `path`; false when it could not
// start, which counts as an inquiry that found nothing.
bool runInquiry(const std::string &path, UCHAR timeoutMultiplier)
{
    std::unique_ptr<sdbus::IProxy> adapter;
    try {
        adapter = bluez::proxy(path);
        const bluez::Properties filter = {{"Transport", sdbus::Variant(std::string("bredr"))}};
        adapter->callMethod("SetDiscoveryFilter").onInterface(bluez::ADAPTER).withArguments(filter);
        adapter->callMethod("StartDiscovery").onInterface(bluez::ADAPTER);
    } catch (const sdbus::Error &) {
        return false;
    }
    simWait(timeoutMultiplier * INQUIRY_UNIT_SECONDS);
    try {
        adapter->callMethod("StopDiscovery").onInterface(bluez::ADAPTER);
    } catch (const sdbus::Error &) {
        // Discovery ends by itself when this program's connection closes.
    }
    return true;
}

bool wanted(const BLUETOOTH_DEVICE_SEARCH_PARAMS &params, const BLUETOOTH_DEVICE_INFO &device)
{
    return (params.fReturnAuthenticated && device.fAuthenticated) || (params.fReturnRemembered && device.fRemembered)
           || (params.fReturnConnected && device.fConnected)
           || (params.fReturnUnknown && !device.fAuthenticated && !device.fRemembered);
}

// The adapter's devices as records. A device without a Name has an empty
// name, not BlueZ's address-shaped Alias.
std::vector<BLUETOOTH_DEVICE_INFO> adapterDevices(const std::string &adapterPath,
                                                  const BLUETOOTH_DEVICE_SEARCH_PARAMS &params)
{
    std::vector<BLUETOOTH_DEVICE_INFO> devices;
    bluez::ManagedObjects objects;
    if (!bluez::managedObjects(objects))
        return devices;
    for (const auto &object : bluez::withInterface(objects, bluez::DEVICE)) {
        const bluez::Properties &properties = *object.second;
        if (bluez::property(properties, "Adapter", sdbus::ObjectPath()) != adapterPath)
            continue;
        BLUETOOTH_DEVICE_INFO device{};
        device.dwSize = sizeof device;
        if (!parseBtAddressText(bluez::property(properties, "Address", std::string()), device.Address))
            continue;
        device.ulClassofDevice = bluez::property(properties, "Class", std::uint32_t(0));
        device.fConnected = bluez::property(properties, "Connected", false) ? TRUE : FALSE;
        device.fAuthenticated = bluez::property(properties, "Paired", false) ? TRUE : FALSE;
        device.fRemembered = device.fAuthenticated || bluez::property(properties, "Trusted", false) ? TRUE : FALSE;
        std::u16string name;
        decodeUtf8(bluez::property(properties, "Name", std::string()), name);
        copyBtName(name, device.szName);
        if (wanted(params, device))
            devices.push_back(device);
    }
    return devices;
}

void report(const BLUETOOTH_DEVICE_INFO &device, BLUETOOTH_DEVICE_INFO *pbtdi)
{
    const DWORD size = pbtdi->dwSize;
    *pbtdi = device;
    pbtdi->dwSize = size;
}

} // namespace

HBLUETOOTH_DEVICE_FIND BluetoothFindFirstDevice(const BLUETOOTH_DEVICE_SEARCH_PARAMS *pbtsp,
                                                BLUETOOTH_DEVICE_INFO *pbtdi)
{
    if (pbtsp == nullptr || pbtdi == nullptr || pbtsp->dwSize != sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS)
        || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)) {
        SetLastError(ERROR_REVISION_MISMATCH);
        return nullptr;
    }
    const BluezRadio *radio = bluezRadio(pbtsp->hRadio);
    if (radio == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (pbtsp->fIssueInquiry && !runInquiry(radio->path, pbtsp->cTimeoutMultiplier)) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    BtDeviceFind *find = new BtDeviceFind{adapterDevices(radio->path, *pbtsp), 0};
    if (find->devices.empty()) {
        delete find;
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    report(find->devices[find->next++], pbtdi);
    return find;
}

BOOL BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND hFind, BLUETOOTH_DEVICE_INFO *pbtdi)
{
    if (hFind == nullptr || pbtdi == nullptr || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hFind->next >= hFind->devices.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    report(hFind->devices[hFind->next++], pbtdi);
    return TRUE;
}

BOOL BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND hFind)
{
    delete hFind;
    return hFind != nullptr ? TRUE : FALSE;
}
