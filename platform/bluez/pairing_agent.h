// Pairing through BlueZ with an agent of this program's own that answers
// BlueZ's questions with the operator's code.
#pragma once

#include "bluez_bus.h"
#include "bluez_listing.h"

#include <platform_kernel.h>

#include <string>

// Pairs `device` (through its object path): registers the agent (capability
// DisplayOnly) as the default one, calls Device1.Pair, serving the
// agent's requests meanwhile, and unregisters the agent whatever the
// outcome. Returns the Windows code of the outcome; what the code alone
// cannot say (a refusal, a lost BlueZ) goes to standard error.
//
// Setting up the agent and the wait for Pair end at `deadline`
// (ERROR_TIMEOUT, and the pairing is cancelled), and at once when BlueZ
// leaves the bus or the bus goes (ERROR_DEVICE_NOT_CONNECTED). Cancelling
// and unregistering take 5 s more at most (times SIM_TIME_SCALE, at least
// 2 s for the two). A Pair that failed while the device's adapter is
// switched off is said as such, and is ERROR_DEVICE_NOT_CONNECTED.
//
// The agent exists only while the pairing runs and answers only BlueZ (the
// bus name that owns org.bluez) and only about this device: RequestPinCode
// with `code`; RequestPasskey with `code` as a number when it is 1 to 6
// digits; a number to compare (RequestConfirmation) or to type on the
// device (DisplayPasskey, DisplayPinCode) is shown as one line on standard
// error and accepted, the person at the device deciding; RequestAuthorization
// (Just Works) is accepted. Everything else is refused with
// org.bluez.Error.Rejected.
DWORD pairWithAgent(sdbus::IConnection &connection, const BluezDevice &device, const std::string &code,
                    bluez::Clock::time_point deadline);
