#include "bluez_agent_registration.h"

#include "bluez_agent_methods.h"
#include "bluez_bus.h"
#include "bluez_bus_wait.h"
#include "bluez_names.h"
#include "bluez_owner.h"
#include "bluez_pairing_outcome.h"
#include "bluez_signals.h"

#include <algorithm>

namespace bluez {

namespace {

// The registration made ahead, and the one kept after a pairing until the
// record is updated. Their objects and slots belong to the bus connection,
// which the end of the program may close first: one still here then is
// never destroyed.
Registration *ahead = nullptr;
Registration *kept = nullptr;
bool triedAhead = false;
// The longest that handling what came meanwhile may take (a flood).
const double CATCH_UP_SECONDS = 0.05;

std::vector<sdbus::Slot> watchBluez(sdbus::IConnection &connection, Registration &registration)
{
    Registration *r = &registration;
    const auto unreadable = [r](const std::string &) { r->unreadable = true; };
    std::vector<sdbus::Slot> slots;
    // Any change of hands of org.bluez ends the pairing.
    slots.push_back(watchServiceOwner(connection, registration.pairing));
    slots.push_back(onPropertiesChanged(
        connection, "path_namespace='/org/bluez'",
        [r](const std::string &path, const std::string &interface, const BusProperties &changed,
            const std::vector<std::string> &) {
            if (interface == ADAPTER && changed.count("Powered") != 0)
                r->switched.insert(path);
            if (interface == DEVICE && deviceBonded(plainProperties(changed))) {
                r->bonded.insert(path);
                if (path == r->pairing.devicePath)
                    r->pairing.bonded = true;
            }
        },
        unreadable));
    slots.push_back(onInterfacesRemoved(
        connection,
        [r](const std::string &path, const std::vector<std::string> &interfaces) {
            r->removed.insert(path);
            if (path == r->pairing.adapterPath
                && std::find(interfaces.begin(), interfaces.end(), ADAPTER) != interfaces.end())
                r->pairing.adapterGone = true;
        },
        unreadable));
    return slots;
}

// Whether `registration` still serves: the same connection, BlueZ under
// the bus name that answered its registration.
bool stands(const Registration &registration)
{
    return registration.registered && registration.connection == connection() && !registration.pairing.bluezGone
           && !registration.pairing.busGone;
}

} // namespace

std::unique_ptr<Registration> newRegistration(sdbus::IConnection &connection)
{
    auto registration = std::make_unique<Registration>();
    registration->connection = &connection;
    registration->watches = watchBluez(connection, *registration);
    registration->agent = makeAgent(connection, registration->pairing);
    return registration;
}

void registerWithBluez(Registration &registration, const Deadline &deadline)
{
    auto manager = sdbus::createProxy(*registration.connection, SERVICE, MANAGER_PATH);
    registration.pairing.bluezOwner = callWithin(deadline, *manager, AGENT_MANAGER, "RegisterAgent",
                                                 sdbus::ObjectPath(AGENT_PATH), std::string(CAPABILITY))
                                          .getSender();
    registration.registered = true;
}

void registerAhead()
{
    if (triedAhead)
        return;
    triedAhead = true;
    sdbus::IConnection *bus = connection();
    if (bus == nullptr)
        return;
    try {
        std::unique_ptr<Registration> registration = newRegistration(*bus);
        registerWithBluez(*registration, callDeadline("RegisterAgent"));
        ahead = registration.release();
    } catch (const sdbus::Error &) {
        // The pairing registers as it starts, and says what goes wrong.
    }
}

Heard heardOf(const Registration *registration, const std::string &adapterPath, const std::string &devicePath)
{
    Heard heard;
    if (registration == nullptr)
        return heard;
    heard.ahead = true;
    heard.unreadable = registration->unreadable;
    heard.adapterChanged =
        registration->switched.count(adapterPath) != 0 || registration->removed.count(adapterPath) != 0;
    heard.deviceRemoved = registration->removed.count(devicePath) != 0;
    heard.deviceBonded = registration->bonded.count(devicePath) != 0;
    return heard;
}

BeforePair beforePair(const Heard &heard)
{
    if (!heard.ahead || heard.unreadable)
        return {true, true, true, true};
    // A device heard bonded since the listing is known bonded; one not
    // heard of is as listed. BlueZ drops the devices of an adapter switched
    // off, blocked or removed, and says so before the adapter's own change:
    // a device heard removed has its adapter asked.
    return {heard.adapterChanged || heard.deviceRemoved, false, false, !heard.deviceRemoved};
}

std::unique_ptr<Registration> takeRegistrationAhead()
{
    std::unique_ptr<Registration> taken;
    if (ahead == nullptr)
        return taken;
    if (ahead->connection == connection()) {
        handlePending(*ahead->connection, Deadline("", CATCH_UP_SECONDS));
        taken.reset(ahead);
        if (!stands(*taken))
            taken.reset();
    }
    // One of another connection (the old one is gone) is left as it is.
    ahead = nullptr;
    return taken;
}

void unregister(Registration &registration, const Deadline &deadline)
{
    try {
        auto manager = sdbus::createProxy(*registration.connection, SERVICE, MANAGER_PATH);
        callWithin(deadline, *manager, AGENT_MANAGER, "UnregisterAgent", sdbus::ObjectPath(AGENT_PATH));
    } catch (const sdbus::Error &) {
        // BlueZ drops the agent anyway when this program's connection closes.
    }
}

void keepUntilRecordUpdated(std::unique_ptr<Registration> registration)
{
    kept = registration.release();
}

void unregisterKept(const Deadline &deadline)
{
    if (kept == nullptr)
        return;
    // One of a connection that is gone is left as it is.
    if (kept->connection == connection()) {
        if (stands(*kept))
            unregister(*kept, deadline);
        delete kept;
    }
    kept = nullptr;
}

} // namespace bluez
