// Radio search over BlueZ: the radios are the objects with org.bluez.Adapter1,
// in object-path order, as they stood when the search began. An adapter that
// is not powered fails its query, so the scan passes it over as it does any
// radio whose query fails.
#include "platform_bluetooth.h"

#include "bluez_bus.h"
#include "bluez_radio.h"
#include "bt_text.h"

#include <set>
#include <vector>

struct BtRadioFind {
    std::vector<BluezRadio> radios;
    std::size_t next;
};

namespace {

std::set<const void *> openRadios;

HANDLE openRadio(const BluezRadio &radio)
{
    BluezRadio *opened = new BluezRadio(radio);
    openRadios.insert(opened);
    return opened;
}

std::vector<BluezRadio> adapters()
{
    std::vector<BluezRadio> radios;
    bluez::ManagedObjects objects;
    if (!bluez::managedObjects(objects))
        return radios;
    for (const auto &adapter : bluez::withInterface(objects, bluez::ADAPTER)) {
        const bluez::Properties &properties = *adapter.second;
        BluezRadio radio{*adapter.first, u"", {}, 0, bluez::property(properties, "Powered", false)};
        decodeUtf8(bluez::property(properties, "Alias", std::string()), radio.alias);
        if (!parseBtAddressText(bluez::property(properties, "Address", std::string()), radio.address))
            radio.powered = false;
        radio.deviceClass = bluez::property(properties, "Class", std::uint32_t(0));
        radios.push_back(radio);
    }
    return radios;
}

} // namespace

const BluezRadio *bluezRadio(HANDLE handle)
{
    return openRadios.count(handle) ? static_cast<const BluezRadio *>(handle) : nullptr;
}

HBLUETOOTH_RADIO_FIND BluetoothFindFirstRadio(const BLUETOOTH_FIND_RADIO_PARAMS *pbtfrp, HANDLE *phRadio)
{
    if (pbtfrp == nullptr || pbtfrp->dwSize != sizeof(BLUETOOTH_FIND_RADIO_PARAMS) || phRadio == nullptr) {
        SetLastError(ERROR_REVISION_MISMATCH);
        return nullptr;
    }
    BtRadioFind *find = new BtRadioFind{adapters(), 0};
    if (find->radios.empty()) {
        delete find;
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    *phRadio = openRadio(find->radios[find->next++]);
    return find;
}

BOOL BluetoothFindNextRadio(HBLUETOOTH_RADIO_FIND hFind, HANDLE *phRadio)
{
    if (hFind == nullptr || phRadio == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (hFind->next >= hFind->radios.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    *phRadio = openRadio(hFind->radios[hFind->next++]);
    return TRUE;
}

BOOL BluetoothFindRadioClose(HBLUETOOTH_RADIO_FIND hFind)
{
    delete hFind;
    return hFind != nullptr ? TRUE : FALSE;
}

DWORD BluetoothGetRadioInfo(HANDLE hRadio, BLUETOOTH_RADIO_INFO *pRadioInfo)
{
    const BluezRadio *radio = bluezRadio(hRadio);
    if (radio == nullptr)
        return ERROR_INVALID_HANDLE;
    if (pRadioInfo == nullptr || pRadioInfo->dwSize != sizeof(BLUETOOTH_RADIO_INFO))
        return ERROR_REVISION_MISMATCH;
    if (!radio->powered)
        return ERROR_NOT_READY;
    const DWORD size = pRadioInfo->dwSize;
    *pRadioInfo = BLUETOOTH_RADIO_INFO{};
    pRadioInfo->dwSize = size;
    pRadioInfo->address = radio->address;
    pRadioInfo->ulClassofDevice = radio->deviceClass;
    copyBtName(radio->alias, pRadioInfo->szName);
    return ERROR_SUCCESS;
}

BOOL CloseHandle(HANDLE hObject)
{
    if (openRadios.erase(hObject) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<BluezRadio *>(hObject);
    return TRUE;
}
