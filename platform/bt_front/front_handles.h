// The handles that the front's Bluetooth calls hand out. Every open handle is
// registered here until it is closed, so that a leaked handle can be told
// from a closed one and a handle of the wrong kind is refused. On Windows a
// radio handle is a real kernel handle (a named event), which the program
// may duplicate and closes with the system's CloseHandle; it is known by the
// event it refers to, not by its value.
#pragma once

#include <bt_backend.h>
#include <bt_front.h>

#include <cstddef>
#include <string>
#include <vector>

enum class FrontHandleKind { Radio, RadioFind, DeviceFind };

struct FrontHandle {
    FrontHandleKind kind;
    std::size_t radio;                  // the radio's place in the listing
    std::size_t position;               // next radio (radio search) or device (device search)
    std::vector<BtBackendRadio> radios; // radio search: the listing it walks
    BtBackendRadio radioInfo;           // radio: what the listing said of it
    BLUETOOTH_DEVICE_SEARCH_PARAMS params; // device search: what it was asked for
    bool allRadios;                     // device search: of every radio of `radios`, from `radio` on
    std::vector<bool> inquired;         // device search of every radio: whose inquiry ran
};

HANDLE frontOpenHandle(FrontHandle handle);
// The registered data of `handle` when it is open and of `kind`, else null.
FrontHandle *frontFindHandle(HANDLE handle, FrontHandleKind kind);
// Closes `handle` when it is open and of `kind`.
bool frontCloseHandle(HANDLE handle, FrontHandleKind kind);
// Ends a radio or device search as the call `call` does: traced, and
// ERROR_INVALID_HANDLE for a handle that is not an open search of `kind`.
BOOL frontCloseSearch(HANDLE handle, FrontHandleKind kind, const char *call);
