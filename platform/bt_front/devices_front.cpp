// The device calls. With fIssueInquiry the first call runs an inquiry of
// cTimeoutMultiplier x 1.28 s (times SIM_INQUIRY_SCALE) on the radio before it
// reports; a search then reports the radio's devices that its fReturn* flags
// ask for, in the backend's order.
#include "front_calls.h"
#include "front_handles.h"

#include <bt_text.h>

#include <call_trace.h>
#include <clock.h>
#include <deadline.h>
#include <env_settings.h>

#include <algorithm>
#include <vector>

namespace {

// The longest inquiry the platform takes: 48 x 1.28 s.
const UCHAR LONGEST_TIMEOUT_MULTIPLIER = 48;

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
    pbtdi->stLastSeen = device.lastSeen;
    pbtdi->stLastUsed = device.lastUsed;
    if (device.name != nullptr)
        copyBtName(*device.name, pbtdi->szName);
}

// Reports the next wanted device of the search, if any, and moves past it;
// notes it in `record` when the call is traced.
bool reportNextDevice(FrontDeviceSearch &search, BLUETOOTH_DEVICE_INFO *pbtdi, TraceRecord *record)
{
    BtBackendDevice device{};
    for (;;) {
        // In a search of every radio, only those whose inquiry ran report.
        const bool searched =
            !search.allRadios || (search.radio < search.inquired.size() && search.inquired[search.radio]);
        if (searched && btBackendDevice(search.radio, search.position, device)) {
            ++search.position;
            if (!wanted(search.params, device))
                continue;
            fillDeviceRecord(device, pbtdi);
            frontNoteFound(device.address);
            if (record)
                record->text("device", formatBtAddress(device.address));
            return true;
        }
        // A search of every radio goes on with the next one.
        if (!search.allRadios || search.radio + 1 >= search.radios.size())
            break;
        ++search.radio;
        search.position = 0;
    }
    if (record)
        record->null("device");
    return false;
}

} // namespace

HBLUETOOTH_DEVICE_FIND WINAPI BluetoothFindFirstDevice(BLUETOOTH_DEVICE_SEARCH_PARAMS *pbtsp,
                                                       BLUETOOTH_DEVICE_INFO *pbtdi)
{
    auto serialised = frontStart();
    TraceRecord record("BluetoothFindFirstDevice");
    DWORD error = ERROR_SUCCESS;
    const FrontRadio *radio = nullptr;
    if (pbtsp == nullptr || pbtdi == nullptr)
        error = ERROR_INVALID_PARAMETER;
    else if (pbtsp->dwSize != sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS) || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO))
        error = ERROR_REVISION_MISMATCH;
    // Whether or not an inquiry is asked for, as Windows does.
    else if (pbtsp->cTimeoutMultiplier > LONGEST_TIMEOUT_MULTIPLIER)
        error = ERROR_INVALID_PARAMETER;
    else if (pbtsp->hRadio != nullptr && (radio = frontFindHandle<FrontRadio>(pbtsp->hRadio)) == nullptr)
        error = ERROR_INVALID_HANDLE;
    if (error != ERROR_SUCCESS)
        return frontEnd(record.integer("error", error), error, HBLUETOOTH_DEVICE_FIND(nullptr));
    // No radio: an inquiry on every local radio, as they stand now.
    FrontDeviceSearch search;
    search.params = *pbtsp;
    if (radio == nullptr) {
        search.radios = btBackendRadios();
        search.allRadios = true;
        record.null("radio");
    } else {
        search.radio = radio->radio;
        record.text("radio", formatBtAddress(radio->info.address));
    }
    const std::size_t first = search.radio;
    const std::size_t last = search.allRadios ? search.radios.size() : first + 1;
    record.integer("timeout_multiplier", pbtsp->cTimeoutMultiplier)
        .flag("issue_inquiry", pbtsp->fIssueInquiry != FALSE)
        .flag("return_authenticated", pbtsp->fReturnAuthenticated != FALSE)
        .flag("return_remembered", pbtsp->fReturnRemembered != FALSE)
        .flag("return_unknown", pbtsp->fReturnUnknown != FALSE)
        .flag("return_connected", pbtsp->fReturnConnected != FALSE);

    // The radios' inquiries run at the same time; one that cannot start
    // finds nothing.
    std::vector<bool> started(last - first, true);
    if (pbtsp->fIssueInquiry) {
        // A second inquiry on a radio waits for the one that runs there.
        frontAwaitInquiries(serialised, first, last);
        for (std::size_t place = first; place < last; ++place)
            started[place - first] = btBackendStartInquiry(place);
        const bool any = std::find(started.begin(), started.end(), true) != started.end();
        record.flag("inquiry_started", any);
        if (!any)
            return frontEnd(record.null("device"), ERROR_NO_MORE_ITEMS, HBLUETOOTH_DEVICE_FIND(nullptr));
        // The wait holds no other thread's call back.
        frontMarkInquiries(first, last, started, true);
        serialised.unlock();
        const Deadline inquiry("the inquiry (BluetoothFindFirstDevice)",
                               inquiryUnitsSeconds(pbtsp->cTimeoutMultiplier));
        while (!inquiry.passed()) {
            Deadline("", inquiryUnitsSeconds(BT_INQUIRY_LOOK_SECONDS / INQUIRY_UNIT_SECONDS), inquiry).wait();
            serialised.lock();
            btBackendDuringInquiry();
            serialised.unlock();
        }
        serialised.lock();
        for (std::size_t place = first; place < last; ++place)
            if (started[place - first])
                btBackendStopInquiry(place);
        frontMarkInquiries(first, last, started, false);
    }
    for (std::size_t place = first; place < last; ++place)
        if (started[place - first])
            btBackendListDevices(place);
    search.inquired = started;
    // A search that finds a device clears the last error, as Windows does.
    if (!reportNextDevice(search, pbtdi, &record))
        return frontEnd(record, ERROR_NO_MORE_ITEMS, HBLUETOOTH_DEVICE_FIND(nullptr));
    return frontEnd(record, ERROR_SUCCESS, static_cast<HBLUETOOTH_DEVICE_FIND>(frontOpenHandle(std::move(search))));
}

BOOL WINAPI BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND hFind, BLUETOOTH_DEVICE_INFO *pbtdi)
{
    const auto serialised = frontStart();
    // Called once per device: the record is only built when tracing.
    const bool tracing = traceEnabled();
    TraceRecord record(tracing ? "BluetoothFindNextDevice" : "");
    TraceRecord *traced = tracing ? &record : nullptr;
    FrontDeviceSearch *search = frontFindHandle<FrontDeviceSearch>(hFind);
    const DWORD error = search == nullptr                                ? ERROR_INVALID_HANDLE
                        : pbtdi == nullptr                               ? ERROR_INVALID_PARAMETER
                        : pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO) ? ERROR_REVISION_MISMATCH
                                                                         : ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return frontEnd(record.integer("error", error), error, FALSE);
    // A record that is not traced writes nothing.
    if (!reportNextDevice(*search, pbtdi, traced))
        return frontEnd(record, ERROR_NO_MORE_ITEMS, FALSE);
    return frontEnd(record, FRONT_LAST_ERROR_KEPT, TRUE);
}

BOOL WINAPI BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND hFind)
{
    return frontCloseSearch<FrontDeviceSearch>(hFind, "BluetoothFindDeviceClose");
}
