// What a Bluetooth stack has to offer the front (bt_front), which implements
// the Windows Bluetooth calls over it. A backend is a folder under platform/
// that implements these functions once and builds them into the library
// `bt_backend` (see docs/design.md, "Adding a Bluetooth stack").
//
// The front does everything the Windows calls promise besides: the argument
// and size checks, the handles, the filling of the records, the search
// filters, the passkey limit, the inquiry's length and its time factor, and
// the call trace. The front serialises the calls: a backend sees one call at
// a time, though not always from the same thread. An inquiry's wait holds
// no call back: between btBackendStartInquiry and btBackendStopInquiry of
// a radio, any call but another inquiry on that radio may come.
#pragma once

#include <platform_bluetooth.h>

#include <cstddef>
#include <string>
#include <vector>

struct BtBackendRadio {
    std::u16string name;
    BLUETOOTH_ADDRESS address;
    ULONG deviceClass;
    USHORT lmpSubversion;
    USHORT manufacturer; // the company identifier the Bluetooth SIG assigns
    // ERROR_SUCCESS, or what the radio's query returns instead (a radio
    // that cannot be used now is listed all the same).
    DWORD queryError;
};

struct BtBackendDevice {
    const std::u16string *name; // owned by the backend, valid until its next listing
    BLUETOOTH_ADDRESS address;
    ULONG deviceClass;
    bool connected;
    bool remembered;
    bool authenticated;
    SYSTEMTIME lastSeen; // UTC; all zero when the stack does not know
    SYSTEMTIME lastUsed;
};

// Checks the backend's settings; called once, at the front's first call
// (whichever of the Windows calls that is), before anything else of it.
void btBackendStart();

// True for a simulated neighbourhood, whose codes are made up: only then
// does the trace record the code typed (a real stack's code stays out of
// it; its length is recorded).
extern const bool BT_BACKEND_SIMULATED;

// The radios as they stand now, in the stack's order. The `radio` numbers
// below are places in the last such listing.
std::vector<BtBackendRadio> btBackendRadios();
// Why the last radio listing is empty: ERROR_SUCCESS when the stack
// answered and has no radio (the radio search then ends with
// ERROR_NO_MORE_ITEMS), else the code that it ends with instead:
// ERROR_SERVICE_NOT_ACTIVE when the stack could not be reached, which the
// backend has said on standard error.
DWORD btBackendRadiosError();

// Starts an inquiry on `radio`; false when it could not start (it then
// finds nothing). The front waits for the inquiry's length and then calls
// btBackendStopInquiry.
bool btBackendStartInquiry(std::size_t radio);
void btBackendStopInquiry(std::size_t radio);
// Called between the two every BT_INQUIRY_LOOK_SECONDS of the wait (on the
// inquiry's clock), as a call of its own: takes what the stack said
// meanwhile, while what it speaks of (a switch that held an adapter off)
// still holds. Must not wait.
void btBackendDuringInquiry();
const double BT_INQUIRY_LOOK_SECONDS = 0.1;

// Lists the devices that `radio` knows now (after an inquiry, what it
// found); btBackendDevice then reports them by place, false past the end.
void btBackendListDevices(std::size_t radio);
bool btBackendDevice(std::size_t radio, std::size_t position, BtBackendDevice &device);

// `radio` for a call about a device on any radio.
const std::size_t BT_ANY_RADIO = static_cast<std::size_t>(-1);

// Pairs the device with `address` from the last listing of devices of
// `radio` (of any radio: BT_ANY_RADIO), using `code` (at most 16 UTF-16
// units, possibly empty) for whatever the device asks. Returns
// ERROR_SUCCESS or a Windows error code.
DWORD btBackendPair(std::size_t radio, const BLUETOOTH_ADDRESS &address, const std::u16string &code);

// Updates the stack's record of the device with `address`: `name` becomes
// the name it is listed by, and a paired device is made trusted
// (remembered, reconnecting without asking).
DWORD btBackendUpdateRecord(const BLUETOOTH_ADDRESS &address, const std::u16string &name);

// What WSAStartup returns (the Linux builds' sockets need no start-up).
int btBackendSocketsStartup();
