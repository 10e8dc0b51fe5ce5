// Waiting for a D-Bus answer on this thread while serving the connection
// (the agent's requests among it), on the program's own clock.
#pragma once

#include "bluez_agent_state.h"
#include "bluez_bus.h"

enum class Wait { Answered, TimedOut, BluezGone, BusGone, AdapterGone, Bonded };

// Serves `connection` until `answered`, BlueZ, the bus or the device's
// adapter goes (as `pairing` notes), the device is bonded (once: until
// `pairing.bondHeeded` is set), or `deadline` passes.
Wait serveUntil(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing,
                bluez::Clock::time_point deadline);
