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
#include <variant>
#include <vector>

// A radio that a radio search handed out.
struct FrontRadio {
    std::size_t radio;    // its place in the listing
    BtBackendRadio info;  // what the listing said of it
};

// A radio search: the listing it walks, and the next radio.
struct FrontRadioSearch {
    std::vector<BtBackendRadio> radios;
    std::size_t position = 0;
};

// A device search.
struct FrontDeviceSearch {
    BLUETOOTH_DEVICE_SEARCH_PARAMS params; // what it was asked for
    std::size_t radio = 0;                 // the radio searched now
    std::size_t position = 0;              // its next device
    bool allRadios = false;                // of every radio of `radios`, from `radio` on
    std::vector<BtBackendRadio> radios;
    std::vector<bool> inquired;            // of every radio: whose inquiry ran
};

// A handle's kind is its type.
using FrontHandle = std::variant<FrontRadio, FrontRadioSearch, FrontDeviceSearch>;

HANDLE frontOpenHandle(FrontHandle handle);
// The registered data of `handle` when it is open and a `Kind` (one of the
// three above), else null.
template <typename Kind>
Kind *frontFindHandle(HANDLE handle);
// Closes `handle` when it is open and a `Kind`.
template <typename Kind>
bool frontCloseHandle(HANDLE handle);
// Ends a radio or device search as the call `call` does: traced, and
// ERROR_INVALID_HANDLE for a handle that is not an open search of `Kind`.
template <typename Kind>
BOOL frontCloseSearch(HANDLE handle, const char *call);
