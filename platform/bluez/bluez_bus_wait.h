// Waiting for a D-Bus answer on this thread while serving the connection
// (the agent's requests among it), each wait until a Deadline.
#pragma once

#include "bluez_pairing_state.h"
#include "bluez_bus.h"

namespace bluez {

// Handles what `connection` has for this program now, until nothing is
// left, `deadline` passes or `stop()` holds (looked at after every message:
// a message may run a reply callback even when the library says it
// processed nothing); false when the connection broke.
template <typename Stop>
bool handlePending(sdbus::IConnection &connection, const Deadline &deadline, Stop stop)
{
    try {
        while (!stop() && !deadline.passed() && connection.processPendingRequest()) {
        }
    } catch (const sdbus::Error &) {
        return false;
    }
    return true;
}

inline bool handlePending(sdbus::IConnection &connection, const Deadline &deadline)
{
    return handlePending(connection, deadline, [] { return false; });
}

// Waits until `connection` has something for this program (or the bus
// library wants to be called) or `deadline` passes; false when the
// connection hung up. What came is left for handlePending.
bool awaitConnection(sdbus::IConnection &connection, const Deadline &deadline);

enum class Wait { Answered, TimedOut, BluezGone, BusGone, AdapterGone, Bonded };

// Serves `connection` until `answered`, BlueZ, the bus or the device's
// adapter goes (as `pairing` notes), the device is bonded (once: until
// `pairing.bondHeeded` is set), or `deadline` passes.
Wait serveUntil(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing,
                const Deadline &deadline);

} // namespace bluez
