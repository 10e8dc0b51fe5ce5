// Waiting for a D-Bus answer on this thread while serving the connection
// (the agent's requests among it), on the program's own clock.
#pragma once

#include "agent_state.h"
#include "bluez_bus.h"

enum class Wait { Answered, TimedOut, BluezGone, BusGone };

// Serves `connection` until `answered`, BlueZ or the bus goes (as
// `pairing` notes), or `deadline` passes.
Wait serveUntil(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing,
                bluez::Clock::time_point deadline);
