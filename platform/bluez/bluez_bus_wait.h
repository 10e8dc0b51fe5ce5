// Waiting for a D-Bus answer on this thread while serving the connection
// (the agent's requests among it), on the program's own clock.
#pragma once

#include "bluez_agent_state.h"
#include "bluez_bus.h"

// Waits until `connection` has something for this program (or the bus
// library wants to be called) or `deadline` passes; false when the
// connection hung up. What came is left for processPendingRequest.
bool awaitConnection(sdbus::IConnection &connection, bluez::Clock::time_point deadline);

enum class Wait { Answered, TimedOut, BluezGone, BusGone, AdapterGone, Bonded };

// Serves `connection` until `answered`, BlueZ, the bus or the device's
// adapter goes (as `pairing` notes), the device is bonded (once: until
// `pairing.bondHeeded` is set), or `deadline` passes.
Wait serveUntil(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing,
                bluez::Clock::time_point deadline);
