// The radio calls: a radio search walks the backend's radios as they stood
// when it began; each radio it hands out is an open handle until
// CloseHandle.
#include "front_calls.h"
#include "front_handles.h"

#include <bt_text.h>
#include <call_trace.h>

namespace {

// Hands out the radio at the search's position, if there is one, and moves
// on; notes it in `record`.
bool openNextRadio(FrontRadioSearch &search, HANDLE *phRadio, TraceRecord &record)
{
    if (search.position >= search.radios.size()) {
        record.null("radio");
        return false;
    }
    const std::size_t place = search.position++;
    const BtBackendRadio &radio = search.radios[place];
    record.text("radio", formatBtAddress(radio.address));
    *phRadio = frontOpenHandle(FrontRadio{place, radio});
    return true;
}

} // namespace

HBLUETOOTH_RADIO_FIND WINAPI BluetoothFindFirstRadio(BLUETOOTH_FIND_RADIO_PARAMS *pbtfrp, HANDLE *phRadio)
{
    const auto serialised = frontStart();
    TraceRecord record("BluetoothFindFirstRadio");
    const DWORD error = pbtfrp == nullptr || phRadio == nullptr                   ? ERROR_INVALID_PARAMETER
                        : pbtfrp->dwSize != sizeof(BLUETOOTH_FIND_RADIO_PARAMS) ? ERROR_REVISION_MISMATCH
                                                                                : ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return frontEnd(record.integer("error", error), error, HBLUETOOTH_RADIO_FIND(nullptr));
    FrontRadioSearch search{btBackendRadios()};
    if (!openNextRadio(search, phRadio, record)) {
        // No radio, or a stack that could not be asked.
        const DWORD why = btBackendRadiosError();
        return frontEnd(record, why != ERROR_SUCCESS ? why : ERROR_NO_MORE_ITEMS, HBLUETOOTH_RADIO_FIND(nullptr));
    }
    // A search that finds a radio clears the last error, as Windows does.
    return frontEnd(record, ERROR_SUCCESS, static_cast<HBLUETOOTH_RADIO_FIND>(frontOpenHandle(std::move(search))));
}

BOOL WINAPI BluetoothFindNextRadio(HBLUETOOTH_RADIO_FIND hFind, HANDLE *phRadio)
{
    const auto serialised = frontStart();
    TraceRecord record("BluetoothFindNextRadio");
    FrontRadioSearch *search = frontFindHandle<FrontRadioSearch>(hFind);
    if (search == nullptr || phRadio == nullptr)
        return frontEnd(record.integer("error", ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE, FALSE);
    if (!openNextRadio(*search, phRadio, record))
        return frontEnd(record, ERROR_NO_MORE_ITEMS, FALSE);
    return frontEnd(record, FRONT_LAST_ERROR_KEPT, TRUE);
}

BOOL WINAPI BluetoothFindRadioClose(HBLUETOOTH_RADIO_FIND hFind)
{
    return frontCloseSearch<FrontRadioSearch>(hFind, "BluetoothFindRadioClose");
}

DWORD WINAPI BluetoothGetRadioInfo(HANDLE hRadio, BLUETOOTH_RADIO_INFO *pRadioInfo)
{
    const auto serialised = frontStart();
    const FrontRadio *handle = frontFindHandle<FrontRadio>(hRadio);
    DWORD result = ERROR_SUCCESS;
    if (hRadio == nullptr || pRadioInfo == nullptr)
        result = ERROR_INVALID_PARAMETER;
    else if (handle == nullptr)
        result = ERROR_INVALID_HANDLE;
    else if (pRadioInfo->dwSize != sizeof(BLUETOOTH_RADIO_INFO))
        result = ERROR_REVISION_MISMATCH;
    else
        result = handle->info.queryError;
    TraceRecord record("BluetoothGetRadioInfo");
    if (handle != nullptr)
        record.text("radio", formatBtAddress(handle->info.address));
    else
        record.null("radio");
    record.integer("result", result);
    if (result != ERROR_SUCCESS)
        return frontEnd(record, FRONT_LAST_ERROR_KEPT, result);
    const BtBackendRadio &radio = handle->info;
    *pRadioInfo = BLUETOOTH_RADIO_INFO{};
    pRadioInfo->dwSize = sizeof(BLUETOOTH_RADIO_INFO);
    pRadioInfo->address = radio.address;
    pRadioInfo->ulClassofDevice = radio.deviceClass;
    pRadioInfo->lmpSubversion = radio.lmpSubversion;
    pRadioInfo->manufacturer = radio.manufacturer;
    copyBtName(radio.name, pRadioInfo->szName);
    return frontEnd(record, FRONT_LAST_ERROR_KEPT, static_cast<DWORD>(ERROR_SUCCESS));
}
