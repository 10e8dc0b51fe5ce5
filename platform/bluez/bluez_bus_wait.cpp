#include "bluez_bus_wait.h"

#include <poll.h>

namespace bluez {

namespace {

bool interrupted(const Pairing &pairing)
{
    return pairing.bluezGone || pairing.adapterGone || (pairing.bonded && !pairing.bondHeeded);
}

bool drain(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing, const Deadline &deadline)
{
    return handlePending(connection, deadline, [&] { return answered || interrupted(pairing); });
}

} // namespace

bool awaitConnection(sdbus::IConnection &connection, const Deadline &deadline)
{
    const sdbus::IConnection::PollData wanted = connection.getEventLoopPollData();
    pollfd fd{wanted.fd, wanted.events, 0};
    return !(::poll(&fd, 1, deadline.pollMilliseconds(wanted.getPollTimeout())) > 0
             && (fd.revents & (POLLHUP | POLLERR)) != 0);
}

Wait serveUntil(sdbus::IConnection &connection, const bool &answered, const Pairing &pairing,
                const Deadline &deadline)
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
        if (deadline.passed())
            return Wait::TimedOut;
        if (!awaitConnection(connection, deadline)) {
            // What came before the hang-up may still hold Pair's answer.
            drain(connection, answered, pairing, deadline);
            return answered ? Wait::Answered : Wait::BusGone;
        }
    }
}

} // namespace bluez
