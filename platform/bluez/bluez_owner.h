// Who owns org.bluez on the bus during a pairing: named by the reply to
// RegisterAgent, watched while the pairing runs, asked when an answer is in
// doubt.
#pragma once

#include "bluez_pairing_state.h"

#include <platform_kernel.h>

#include <string>

namespace bluez {

// The unique name that owns org.bluez now; empty when nobody does, or when
// the bus does not answer (`busError` then says why).
std::string serviceOwner(sdbus::IConnection &connection, std::string &busError);

// Marks `pairing` as having lost BlueZ as soon as org.bluez changes hands,
// for as long as the returned slot lives.
sdbus::Slot watchServiceOwner(sdbus::IConnection &connection, Pairing &pairing);

// The words for BlueZ's leaving the bus.
extern const char *const BLUEZ_LEFT;

// BlueZ is lost to the pairing, `why` (its bus broke, or it left the bus):
// noted, said once, and told as a device no longer connected.
DWORD lostBluez(Pairing &pairing, bool busBroke, const std::string &why);

// Whether the bus still answers and BlueZ is still the one of the pairing;
// when not, says so and sets `code` to ERROR_DEVICE_NOT_CONNECTED.
bool stillThere(sdbus::IConnection &connection, Pairing &pairing, DWORD &code);

} // namespace bluez
