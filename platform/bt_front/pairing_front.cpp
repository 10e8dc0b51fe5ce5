// Pairing: the record and the code are checked here, the backend pairs the
// device of its last listing that has the record's address, and a paired
// device's record says so.
#include "front_calls.h"
#include "front_handles.h"

#include <bt_text.h>
#include <call_trace.h>

namespace {

// The platform's limit on the length of a passkey, in characters.
const ULONG MAX_PASSKEY_LENGTH = 16;

std::string recordNameText(const BLUETOOTH_DEVICE_INFO &record)
{
    const std::u16string name = btNameOf(record.szName);
    return encodeUtf8(name.data(), name.size());
}

} // namespace

DWORD WINAPI BluetoothAuthenticateDevice(HWND hwndParent, HANDLE hRadio, BLUETOOTH_DEVICE_INFO *pbtbi,
                                         PWSTR pszPasskey, ULONG ulPasskeyLength)
{
    const auto serialised = frontStart();
    TraceRecord record("BluetoothAuthenticateDevice");
    record.flag("parent_window", hwndParent != nullptr)
        .flag("radio", hRadio != nullptr)
        .integer("length", ulPasskeyLength);
    DWORD result = ERROR_SUCCESS;
    const FrontRadio *radio = hRadio != nullptr ? frontFindHandle<FrontRadio>(hRadio) : nullptr;
    if (pbtbi == nullptr || pbtbi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)
        || (pszPasskey == nullptr && ulPasskeyLength != 0)) {
        result = ERROR_INVALID_PARAMETER;
    } else if (hRadio != nullptr && radio == nullptr) {
        result = ERROR_INVALID_HANDLE;
    } else {
        // A rehearsal records the code typed; a real pairing's code is a
        // secret and stays out of the trace.
        if (BT_BACKEND_SIMULATED)
            record.text("passkey", encodeUtf8(pszPasskey, ulPasskeyLength));
        record.text("address", formatBtAddress(pbtbi->Address))
            .text("name", recordNameText(*pbtbi));
        if (ulPasskeyLength > MAX_PASSKEY_LENGTH) {
            result = ERROR_INVALID_PARAMETER;
        } else {
            std::u16string code(ulPasskeyLength, u'\0');
            for (ULONG i = 0; i < ulPasskeyLength; ++i)
                code[i] = static_cast<char16_t>(pszPasskey[i]);
            // A radio given limits the attempt to that radio.
            result = btBackendPair(radio != nullptr ? radio->radio : BT_ANY_RADIO, pbtbi->Address, code);
        }
    }
    if (result == ERROR_SUCCESS) {
        pbtbi->fAuthenticated = TRUE;
        pbtbi->fRemembered = TRUE;
    }
    return frontEnd(record.integer("result", result), FRONT_LAST_ERROR_KEPT, result);
}

DWORD WINAPI BluetoothUpdateDeviceRecord(BLUETOOTH_DEVICE_INFO *pbtdi)
{
    const auto serialised = frontStart();
    TraceRecord record("BluetoothUpdateDeviceRecord");
    DWORD result = ERROR_SUCCESS;
    if (pbtdi == nullptr || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)) {
        record.null("address");
        result = pbtdi == nullptr ? ERROR_INVALID_PARAMETER : ERROR_REVISION_MISMATCH;
    } else {
        record.text("address", formatBtAddress(pbtdi->Address)).text("name", recordNameText(*pbtdi));
        // The address must be one that a search found.
        result = frontWasFound(pbtdi->Address) ? btBackendUpdateRecord(pbtdi->Address, btNameOf(pbtdi->szName))
                                               : static_cast<DWORD>(ERROR_NOT_FOUND);
    }
    return frontEnd(record.integer("result", result), FRONT_LAST_ERROR_KEPT, result);
}
