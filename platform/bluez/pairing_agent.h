// Pairing through BlueZ with an agent of this program's own that answers
// BlueZ's questions with the operator's code.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <string>

// Pairs the device at `devicePath`: registers the agent (capability
// KeyboardDisplay) as the default one, calls Device1.Pair, serving the
// agent's requests meanwhile, and unregisters the agent whatever the outcome.
// Returns the D-Bus error name the pairing ended with, empty on success.
//
// The agent answers RequestPinCode with `code`; RequestPasskey with `code` as
// a number when it is 1 to 6 digits; RequestConfirmation only when `code` is
// the shown 6-digit passkey. Every other request is refused.
std::string pairWithAgent(sdbus::IConnection &connection, const std::string &devicePath, const std::string &code);
