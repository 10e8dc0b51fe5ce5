// Pairing through BlueZ with an agent of this program's own that answers
// BlueZ's questions with the operator's code.
#pragma once

#include "bluez_agent_registration.h"
#include "bluez_bus.h"
#include "bluez_listing.h"

#include <platform_kernel.h>

#include <string>

namespace bluez {

// Whether BlueZ says that the device at `devicePath` is bonded (Bonded,
// else Paired: deviceBonded), each call until `deadline`; throws
// sdbus::Error when BlueZ does not tell Paired.
bool deviceBondedNow(const std::string &devicePath, const Deadline &deadline);

// What the pairing's deadlines bound, as the trace names them.
const char *const PAIRING_ENDS = "btpair's pairing, its own end included";
const char *const PAIR_ENDS = "the pairing's setup and Pair";
const char *const CLEANUP_ENDS = "the pairing's cancel and cleanup";

// The pairing's clock, started now: the promised end (120 s times
// SIM_TIME_SCALE, and cancelling and unregistering: 5 s times
// SIM_TIME_SCALE, at least 2 s), so that the program is done within 125 s
// (14 s at SIM_TIME_SCALE=0.1); Pair's end, before the cleanup's time; and
// the cleanup's end. Both of the last keep half a second of the promise
// for the program's own end: the outcome's line, the record's update,
// closing the connection and exiting.
struct PairingClock {
    Deadline end;
    Deadline pairUntil;
    Deadline cleanUpUntil;
    double cleanupSeconds;
};
PairingClock pairingClock();

// Pairs `device` (through its object path) with the agent of
// `registration` (made ahead; null: one is made now), registering it with
// BlueZ (capability DisplayOnly) where that was not done ahead, and calls
// Device1.Pair, serving the agent's requests meanwhile; `askBonded` says
// whether BlueZ must be asked if the device was bonded before (else
// `device.paired` tells). A pairing that
// succeeded keeps the agent registered until the record is updated
// (unregisterKept); any other unregisters it before it returns. Returns
// the Windows code of the outcome; what the code alone cannot say (a
// refusal, a lost BlueZ) goes to standard error.
//
// Setting up the agent and the wait for Pair end at `clock.pairUntil`
// (ERROR_TIMEOUT, and the pairing is cancelled), and at once when BlueZ
// leaves the bus, the bus goes or the device's adapter is removed
// (ERROR_DEVICE_NOT_CONNECTED). A device that BlueZ bonded is paired
// (ERROR_SUCCESS) even where Pair then fails or does not answer within a
// call's limit (the search of its services after the bonding). A Pair that
// failed while the device's adapter is switched off, blocked or gone is
// said as such, and is ERROR_DEVICE_NOT_CONNECTED.
//
// The agent exists only while the pairing runs and answers only BlueZ (the
// bus name that owns org.bluez) and only about this device: RequestPinCode
// with `code`; RequestPasskey with `code` as a number when it is 1 to 6
// digits; a number to compare (RequestConfirmation) or to type on the
// device (DisplayPasskey, DisplayPinCode) is shown as one line on standard
// error and accepted, the person at the device deciding; RequestAuthorization
// (Just Works) is accepted. Everything else is refused with
// org.bluez.Error.Rejected.
DWORD pairWithAgent(sdbus::IConnection &connection, const Device &device, const std::string &code,
                    const PairingClock &clock, bool askBonded, std::unique_ptr<Registration> registration);

} // namespace bluez
