#include "bluez_bus_wait.h"

#include <algorithm>
#include <chrono>
#include <poll.h>

using bluez::Clock;

namespace {

// Handles what the connection has for this program now, until the
// deadline; false when the connection broke. A call may have run the reply
// callback even when it says it processed nothing: `answered` is looked at
// after every call.
bool interrupted(const Pairing &pairing)
{
    return pairing.bluezGone || pairing.adapterGone || (pairing.bonded && !pairing.bondHeeded);
}

bool drain(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing, Clock::time_point deadline)
{
    try {
        while (!answered && !interrupted(pairing) && Clock::now() < deadline && connection.processPendingRequest()) {
        }
    } catch (const sdbus::Error &) {
        return false;
    }
    return true;
}

} // namespace

bool awaitConnection(sdbus::IConnection &connection, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const sdbus::IConnection::PollData wanted = connection.getEventLoopPollData();
    int timeout = wanted.getPollTimeout();
    if (timeout < 0 || timeout > left)
        timeout = static_cast<int>(std::max<long long>(left, 0));
    pollfd fd{wanted.fd, wanted.events, 0};
    return !(::poll(&fd, 1, timeout) > 0 && (fd.revents & (POLLHUP | POLLERR)) != 0);
}

Wait serveUntil(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing,
                Clock::time_point deadline)
{
    for (;;) {
        if (!drain(connection, answered, pairing, deadline))
            return Wait::BusGone;
        if (answered)
            return Wait::Answered;
        if (pairing.bluezGone)
            return Wait::BluezGone;
        if (pairing.adapterGone)
            return Wait::AdapterGone;
        if (pairing.bonded && !pairing.bondHeeded)
            return Wait::Bonded;
        if (std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() <= 0)
            return Wait::TimedOut;
        if (!awaitConnection(connection, deadline)) {
            // What came before the hang-up may still hold Pair's answer.
            drain(connection, answered, pairing, deadline);
            return answered ? Wait::Answered : Wait::BusGone;
        }
    }
}
