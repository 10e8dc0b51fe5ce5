// The device calls. With fIssueInquiry the first call runs an inquiry of
// cTimeoutMultiplier x 1.28 s (times SIM_INQUIRY_SCALE) on the radio before it
// reports; a search then reports the radio's devices that its fReturn* flags
// ask for, in the backend's order.
#include "front_handles.h"

#include <bt_text.h>
#include <call_trace.h>
#include <env_settings.h>

namespace {

const double INQUIRY_UNIT_SECONDS = 1.28;

bool wanted(const BLUETOOTH_DEVICE_SEARCH_PARAMS &params, const BtBackendDevice &device)
{
    return (params.fReturnAuthenticated && device.authenticated) || (params.fReturnRemembered && device.remembered)
           || (params.fReturnConnected && device.connected)
           || (params.fReturnUnknown && !device.authenticated && !device.remembered);
}

void fillDeviceRecord(const BtBackendDevice &device, BLUETOOTH_DEVICE_INFO *pbtdi)
{
    *pbtdi = BLUETOOTH_DEVICE_INFO{};
    pbtdi->dwSize = sizeof(BLUETOOTH_DEVICE_INFO);
    pbtdi->Address = device.address;
    pbtdi->ulClassofDevice = device.deviceClass;
    pbtdi->fConnected = device.connected ? TRUE : FALSE;
    pbtdi->fRemembered = device.remembered ? TRUE : FALSE;
    pbtdi->fAuthenticated = device.authenticated ? TRUE : FALSE;
    if (device.name != nullptr)
        copyBtName(*device.name, pbtdi->szName);
}

// Reports the next wanted device of the search, if any, and moves past it;
// notes it in `record` when the call is traced.
bool reportNextDevice(FrontHandle &search, BLUETOOTH_DEVICE_INFO *pbtdi, TraceRecord *record)
{
    BtBackendDevice device{};
    while (btBackendDevice(search.radio, search.position, device)) {
        ++search.position;
        if (!wanted(search.params, device))
            continue;
        fillDeviceRecord(device, pbtdi);
        if (record)
            record->text("device", btAddressText(device.address));
        return true;
    }
    if (record)
        record->null("device");
    return false;
}

} // namespace

HBLUETOOTH_DEVICE_FIND WINAPI BluetoothFindFirstDevice(BLUETOOTH_DEVICE_SEARCH_PARAMS *pbtsp,
                                                       BLUETOOTH_DEVICE_INFO *pbtdi)
{
    frontStart();
    TraceRecord record("BluetoothFindFirstDevice");
    DWORD error = ERROR_SUCCESS;
    FrontHandle *radio = nullptr;
    if (pbtsp == nullptr || pbtdi == nullptr || pbtsp->dwSize != sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS)
        || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO))
        error = ERROR_REVISION_MISMATCH;
    else if ((radio = frontFindHandle(pbtsp->hRadio, FrontHandleKind::Radio)) == nullptr)
        error = ERROR_INVALID_HANDLE;
    if (error != ERROR_SUCCESS) {
        record.integer("error", error).write();
        SetLastError(error);
        return nullptr;
    }
    record.text("radio", btAddressText(radio->radioInfo.address))
        .integer("timeout_multiplier", pbtsp->cTimeoutMultiplier)
        .flag("issue_inquiry", pbtsp->fIssueInquiry != FALSE)
        .flag("return_authenticated", pbtsp->fReturnAuthenticated != FALSE)
        .flag("return_remembered", pbtsp->fReturnRemembered != FALSE)
        .flag("return_unknown", pbtsp->fReturnUnknown != FALSE)
        .flag("return_connected", pbtsp->fReturnConnected != FALSE);

    const std::size_t place = radio->radio;
    if (pbtsp->fIssueInquiry) {
        const bool started = btBackendStartInquiry(place);
        record.flag("inquiry_started", started);
        if (!started) {
            record.null("device").write();
            SetLastError(ERROR_NO_MORE_ITEMS);
            return nullptr;
        }
        inquiryWait(pbtsp->cTimeoutMultiplier * INQUIRY_UNIT_SECONDS);
        btBackendStopInquiry(place);
    }
    btBackendListDevices(place);
    FrontHandle search{FrontHandleKind::DeviceFind, place, 0, {}, {}, *pbtsp};
    const bool found = reportNextDevice(search, pbtdi, &record);
    record.write();
    if (!found) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    return static_cast<HBLUETOOTH_DEVICE_FIND>(frontOpenHandle(std::move(search)));
}

BOOL WINAPI BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND hFind, BLUETOOTH_DEVICE_INFO *pbtdi)
{
    frontStart();
    // Called once per device: the record is only built when tracing.
    const bool tracing = traceEnabled();
    TraceRecord record(tracing ? "BluetoothFindNextDevice" : "");
    TraceRecord *traced = tracing ? &record : nullptr;
    FrontHandle *search = frontFindHandle(hFind, FrontHandleKind::DeviceFind);
    if (search == nullptr || pbtdi == nullptr || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)) {
        if (traced)
            record.integer("error", ERROR_INVALID_PARAMETER).write();
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool found = reportNextDevice(*search, pbtdi, traced);
    if (traced)
        record.write();
    if (!found)
        SetLastError(ERROR_NO_MORE_ITEMS);
    return found ? TRUE : FALSE;
}

BOOL WINAPI BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND hFind)
{
    return frontCloseSearch(hFind, FrontHandleKind::DeviceFind, "BluetoothFindDeviceClose");
}
