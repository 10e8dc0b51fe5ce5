// The agent's methods: what BlueZ may ask this program during a pairing,
// and how it answers (see pairWithAgent).
#pragma once

#include "bluez_pairing_state.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bluez {

// Where the agent is published, and the capability it declares: the station
// shows numbers and takes no input during a pairing (the operator typed the
// code before it began). So BlueZ asks the station for a code only where
// the device needs one (a legacy PIN), and leaves comparing and typing
// numbers to the person at the device.
extern const char *const AGENT_PATH;
extern const char *const CAPABILITY;

// Why the agent refuses a request from the bus name `sender` about the
// device at `device` (empty for a request about none), or null: only BlueZ
// (`bluezOwner`), asking about the device being paired (`paired`), is
// answered.
const char *askerRefused(const std::string &sender, const std::string &bluezOwner, const std::string &device,
                         const std::string &paired);
// The typed code as a passkey, when it is one: 1 to 6 decimal digits.
std::optional<std::uint32_t> passkeyOf(const std::string &code);

// The agent object of `pairing` on `connection`, its methods registered.
std::unique_ptr<sdbus::IObject> makeAgent(sdbus::IConnection &connection, Pairing &pairing);

} // namespace bluez
