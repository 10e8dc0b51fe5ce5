// Stand-in Bluetooth calls over the simulated neighbourhood. Radios and
// devices are reported in the order of the neighbourhood file; an inquiry
// blocks cTimeoutMultiplier x 1.28 s (times SIM_TIME_SCALE) as on a real
// radio.
#include "platform_bluetooth.h"

#include "bt_neighbourhood.h"
#include "bt_text.h"
#include "sim_handles.h"
#include "sim_settings.h"
#include "sim_trace.h"

#include <cstring>

using json = nlohmann::ordered_json;

namespace {

// The platform's limit on the length of a passkey, in characters.
const ULONG MAX_PASSKEY_LENGTH = 16;

// The neighbourhood is checked before main runs (the kernel stand-in checks
// the settings every simulated program shares).
__attribute__((constructor)) void checkSettingsAtStart()
{
    // An unusable neighbourhood description thus stops the program before its own code runs, and
    // later calls find the neighbourhood already loaded.
    simLoadNeighbourhood();
}

// Opens radio `index` for the caller, or leaves *phRadio alone when there is
// no such radio.
bool openRadio(int index, HANDLE *phRadio)
{
    // With two radios, index 2 is the first to be refused. The handle stores the index rather than
    // a pointer to the radio, plus the address as the label that CloseHandle traces.
    if (index >= static_cast<int>(simNeighbourhood().radios.size()))
        return false;
    *phRadio = simOpenHandle({SimHandleKind::Radio, index, 0, btAddressText(simRadio(index).address)});
    return true;
}

// Gives JSON null past the end of the list, so a search can trace its next radio before it knows
// whether there is one.
json radioText(int index)
{
    return index < static_cast<int>(simNeighbourhood().radios.size()) ? json(btAddressText(simRadio(index).address))
                                                                       : json();
}

std::string utf8Name(const std::u16string &name)
{
    return encodeUtf8(name.data(), name.size());
}

void fillDeviceRecord(const SimDevice &device, BLUETOOTH_DEVICE_INFO *pbtdi)
{
    // The caller's dwSize has to survive the clearing: BluetoothFindNextDevice checks it, so a
    // record used again for the next call would be refused with a zero there.
    const DWORD size = pbtdi->dwSize;
    std::memset(pbtdi, 0, sizeof *pbtdi);
    pbtdi->dwSize = size;
    pbtdi->Address = device.address;
    pbtdi->fAuthenticated = device.authenticated ? TRUE : FALSE;
    pbtdi->fRemembered = device.authenticated ? TRUE : FALSE;
    copyBtName(device.wideName, pbtdi->szName);
}

// Reports the device at the search's position, if any, and moves on; notes
// it in `traced` when the call is traced.
bool reportNextDevice(SimHandleInfo &search, BLUETOOTH_DEVICE_INFO *pbtdi, json *traced)
{
    const auto &devices = simRadio(search.radio).devices;
    // The position stays at the end once it gets there, so asking again reports no device again.
    if (search.position >= static_cast<int>(devices.size())) {
        if (traced)
            (*traced)["device"] = nullptr;
        return false;
    }
    // Reading the device also advances the position: a search at 0 reports device 0 and leaves
    // with 1.
    const SimDevice &device = devices[static_cast<size_t>(search.position++)];
    fillDeviceRecord(device, pbtdi);
    if (traced)
        (*traced)["device"] = btAddressText(device.address);
    return true;
}

// Radios are searched in file order and the first match wins, so an address listed under two
// radios leads to its first entry. The pointer leads into the neighbourhood itself, so changes
// made through it last.
SimDevice *findDevice(const BLUETOOTH_ADDRESS &address)
{
    for (SimRadio &radio : simNeighbourhood().radios)
        for (SimDevice &device : radio.devices)
            if (std::memcmp(device.address.rgBytes, address.rgBytes, 6) == 0)
                return &device;
    return nullptr;
}

} // namespace

HBLUETOOTH_RADIO_FIND BluetoothFindFirstRadio(const BLUETOOTH_FIND_RADIO_PARAMS *pbtfrp, HANDLE *phRadio)
{
    // The pointer is tested before dwSize is read through it. Nothing is opened when a check
    // fails.
    if (pbtfrp == nullptr || pbtfrp->dwSize != sizeof(BLUETOOTH_FIND_RADIO_PARAMS) || phRadio == nullptr) {
        simTrace({{"call", "BluetoothFindFirstRadio"}, {"error", ERROR_REVISION_MISMATCH}});
        SetLastError(ERROR_REVISION_MISMATCH);
        return nullptr;
    }
    simTrace({{"call", "BluetoothFindFirstRadio"}, {"radio", radioText(0)}});
    if (!openRadio(0, phRadio)) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    // Radio 0 has just been handed out, so the search starts at position 1. Search and radio are
    // separate handles: BluetoothFindRadioClose releases the first, CloseHandle the second.
    return static_cast<HBLUETOOTH_RADIO_FIND>(simOpenHandle({SimHandleKind::RadioFind, 0, 1, ""}));
}

BOOL BluetoothFindNextRadio(HBLUETOOTH_RADIO_FIND hFind, HANDLE *phRadio)
{
    SimHandleInfo *search = simFindHandle(hFind, SimHandleKind::RadioFind);
    if (search == nullptr || phRadio == nullptr) {
        simTrace({{"call", "BluetoothFindNextRadio"}, {"error", ERROR_INVALID_HANDLE}});
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    simTrace({{"call", "BluetoothFindNextRadio"}, {"radio", radioText(search->position)}});
    // Only a success moves the position. With two radios, the first call here opens radio 1 and
    // sets position 2; the next one fails and leaves it at 2.
    if (!openRadio(search->position, phRadio)) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    ++search->position;
    return TRUE;
}

BOOL BluetoothFindRadioClose(HBLUETOOTH_RADIO_FIND hFind)
{
    // A handle of another kind is refused and stays open. Radio handles that the search gave out
    // are not affected.
    const bool closed = simCloseHandle(hFind, SimHandleKind::RadioFind);
    simTrace({{"call", "BluetoothFindRadioClose"}, {"valid", closed}});
    return closed ? TRUE : FALSE;
}

DWORD BluetoothGetRadioInfo(HANDLE hRadio, BLUETOOTH_RADIO_INFO *pRadioInfo)
{
    SimHandleInfo *handle = simFindHandle(hRadio, SimHandleKind::Radio);
    DWORD result = ERROR_SUCCESS;
    // The handle is tested first because the infoError lookup needs its radio index. Errors go
    // back as the return value here, not through SetLastError, and leave the caller's record
    // untouched.
    if (handle == nullptr)
        result = ERROR_INVALID_HANDLE;
    else if (pRadioInfo == nullptr || pRadioInfo->dwSize != sizeof(BLUETOOTH_RADIO_INFO))
        result = ERROR_REVISION_MISMATCH;
    else if (simRadio(handle->radio).infoError)
        result = ERROR_GEN_FAILURE;
    simTrace({{"call", "BluetoothGetRadioInfo"}, {"radio", handle ? radioText(handle->radio) : json()},
              {"result", result}});
    if (result != ERROR_SUCCESS)
        return result;
    const SimRadio &radio = simRadio(handle->radio);
    const DWORD size = pRadioInfo->dwSize;
    std::memset(pRadioInfo, 0, sizeof *pRadioInfo);
    pRadioInfo->dwSize = size;
    pRadioInfo->address = radio.address;
    copyBtName(radio.wideName, pRadioInfo->szName);
    return ERROR_SUCCESS;
}

HBLUETOOTH_DEVICE_FIND BluetoothFindFirstDevice(const BLUETOOTH_DEVICE_SEARCH_PARAMS *pbtsp,
                                                BLUETOOTH_DEVICE_INFO *pbtdi)
{
    json traced = {{"call", "BluetoothFindFirstDevice"}};
    DWORD error = ERROR_SUCCESS;
    SimHandleInfo *radio = nullptr;
    // Both pointers are tested before anything is read through them. The handle must be that of a
    // radio; a search handle is refused.
    if (pbtsp == nullptr || pbtdi == nullptr || pbtsp->dwSize != sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS)
        || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO))
        error = ERROR_REVISION_MISMATCH;
    else if ((radio = simFindHandle(pbtsp->hRadio, SimHandleKind::Radio)) == nullptr)
        error = ERROR_INVALID_HANDLE;
    if (error != ERROR_SUCCESS) {
        traced["error"] = error;
        simTrace(traced);
        SetLastError(error);
        return nullptr;
    }
    traced["radio"] = radioText(radio->radio);
    traced["timeout_multiplier"] = pbtsp->cTimeoutMultiplier;
    traced["issue_inquiry"] = pbtsp->fIssueInquiry != FALSE;
    traced["return_authenticated"] = pbtsp->fReturnAuthenticated != FALSE;
    traced["return_remembered"] = pbtsp->fReturnRemembered != FALSE;
    traced["return_unknown"] = pbtsp->fReturnUnknown != FALSE;
    traced["return_connected"] = pbtsp->fReturnConnected != FALSE;
    // A multiplier of 8 asks for 8 x 1.28 = 10.24 s. Without an inquiry there is no wait.
    if (pbtsp->fIssueInquiry)
        simWait(pbtsp->cTimeoutMultiplier * 1.28);
    // The search is a local value until a device has been found, so a radio without devices leaves
    // no handle to close. The handle table then copies it with the position already at 1.
    SimHandleInfo search{SimHandleKind::DeviceFind, radio->radio, 0, ""};
    const bool found = reportNextDevice(search, pbtdi, &traced);
    simTrace(traced);
    if (!found) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    return static_cast<HBLUETOOTH_DEVICE_FIND>(simOpenHandle(search));
}

BOOL BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND hFind, BLUETOOTH_DEVICE_INFO *pbtdi)
{
    // Called once per device: the trace record is only built when tracing.
    json traced;
    json *record = simTracing() ? &traced : nullptr;
    if (record)
        traced = {{"call", "BluetoothFindNextDevice"}};
    SimHandleInfo *search = simFindHandle(hFind, SimHandleKind::DeviceFind);
    // A bad handle and a bad record give the same error here, while BluetoothFindFirstDevice tells
    // them apart.
    if (search == nullptr || pbtdi == nullptr || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)) {
        if (record) {
            traced["error"] = ERROR_INVALID_PARAMETER;
            simTrace(traced);
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool found = reportNextDevice(*search, pbtdi, record);
    if (record)
        simTrace(traced);
    if (!found)
        SetLastError(ERROR_NO_MORE_ITEMS);
    return found ? TRUE : FALSE;
}

BOOL BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND hFind)
{
    const bool closed = simCloseHandle(hFind, SimHandleKind::DeviceFind);
    simTrace({{"call", "BluetoothFindDeviceClose"}, {"valid", closed}});
    return closed ? TRUE : FALSE;
}

// Settles the result in a fixed order: malformed call, overlong passkey, unknown device, wrong
// PIN, and last the result configured for the device. The first that applies is returned.
DWORD BluetoothAuthenticateDevice(HWND hwndParent, HANDLE hRadio, BLUETOOTH_DEVICE_INFO *pbtbi,
                                  PWSTR pszPasskey, ULONG ulPasskeyLength)
{
    json traced = {{"call", "BluetoothAuthenticateDevice"},
                   {"parent_window", hwndParent != nullptr},
                   {"radio", hRadio != nullptr},
                   {"length", ulPasskeyLength}};
    DWORD result = ERROR_SUCCESS;
    SimDevice *device = nullptr;
    if (pbtbi == nullptr || pbtbi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)
        || (pszPasskey == nullptr && ulPasskeyLength != 0)) {
        result = ERROR_INVALID_PARAMETER;
    } else {
        // The passkey is read by its length, so it needs no terminator, and compared as UTF-8. One
        // of 17 characters is still traced before the length test refuses it.
        const std::string passkey = encodeUtf8(pszPasskey, ulPasskeyLength);
        traced["passkey"] = passkey;
        device = findDevice(pbtbi->Address);
        // A device without a PIN accepts any passkey up to the limit, and a matching PIN is not
        // yet success. With PIN 1234 and authResult 5, passkey 1234 returns 5 and 0000 returns
        // ERROR_NOT_AUTHENTICATED.
        if (ulPasskeyLength > MAX_PASSKEY_LENGTH)
            result = ERROR_INVALID_PARAMETER;
        else if (device == nullptr)
            result = ERROR_DEVICE_NOT_CONNECTED;
        else if (device->hasPin && device->pin != passkey)
            result = ERROR_NOT_AUTHENTICATED;
        else
            result = device->authResult;
        if (device != nullptr) {
            traced["address"] = btAddressText(device->address);
            traced["name"] = utf8Name(device->wideName);
        }
    }
    traced["result"] = result;
    simTrace(traced);
    // Marking the device in the neighbourhood, not just the caller's record, makes later searches
    // report it as authenticated. The record gets the same two flags that fillDeviceRecord would
    // set.
    if (result == ERROR_SUCCESS && device != nullptr) {
        device->authenticated = true;
        pbtbi->fAuthenticated = TRUE;
        pbtbi->fRemembered = TRUE;
    }
    return result;
}

// Confirms that the address is known and stores nothing. A null record gives the same error as an
// unknown address.
DWORD BluetoothUpdateDeviceRecord(const BLUETOOTH_DEVICE_INFO *pbtdi)
{
    SimDevice *device = pbtdi ? findDevice(pbtdi->Address) : nullptr;
    simTrace({{"call", "BluetoothUpdateDeviceRecord"},
              {"address", device ? json(btAddressText(device->address)) : json()}});
    return device ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
}
