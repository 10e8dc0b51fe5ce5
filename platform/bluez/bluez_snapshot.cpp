#include "bluez_snapshot.h"

#include "bluez_bus_wait.h"
#include "bluez_signals.h"
#include "bluez_notices.h"

#include <memory>

namespace bluez {

namespace {

// The snapshot (`held`): its variants and the match slots belong to the
// bus connection, which the end of the program may close first: they are
// never destroyed.
ManagedObjects &held = *new ManagedObjects;
std::vector<sdbus::Slot> &slots = *new std::vector<sdbus::Slot>;
std::set<std::string> seen;
std::map<std::string, AdapterState> switchedOff;
// How many discoveries are watched now (one per adapter of a search).
int watching = 0;
// A signal that sd-bus could not read (a noncharacter in a name from the
// air) came during the discovery: the objects are listed again when it
// ends.
bool stale = false;
// The longest that takeSignals() handles a flood of them.
const double TAKE_SIGNALS_SECONDS = 0.05;

// A signal that could not be read marks the snapshot stale and the object
// it spoke of (as far as it was read) as seen.
void unreadable(const std::string &path)
{
    stale = true;
    if (!path.empty())
        seen.insert(path);
}

void objectsAdded(const std::string &path, std::map<std::string, BusProperties> &interfaces)
{
    for (auto &interface : interfaces) {
        if (interface.first == DEVICE)
            seen.insert(path);
        held[sdbus::ObjectPath(path)][interface.first] = plainProperties(interface.second);
    }
}

void objectsRemoved(const std::string &path, const std::vector<std::string> &interfaces)
{
    const auto object = held.find(sdbus::ObjectPath(path));
    if (object == held.end())
        return;
    for (const std::string &interface : interfaces)
        object->second.erase(interface);
    if (object->second.empty())
        held.erase(object);
}

void propertiesChanged(const std::string &path, const std::string &interface, const BusProperties &changed,
                       const std::vector<std::string> &invalidated)
{
    auto object = held.find(sdbus::ObjectPath(path));
    if (object == held.end())
        return;
    auto properties = object->second.find(interface);
    if (properties == object->second.end())
        return;
    if (interface == DEVICE)
        seen.insert(path);
    for (auto &property : plainProperties(changed))
        properties->second[property.first] = std::move(property.second);
    for (const std::string &name : invalidated)
        properties->second.erase(name);
    // Blocked or off is told now, while the rfkill switch that held the
    // adapter off may still be set.
    const bool poweredOff = changed.count("Powered") != 0 && !property(properties->second, "Powered", true);
    if (interface == ADAPTER && poweredOff && switchedOff.count(path) == 0)
        switchedOff[path] = readAdapterState(path, properties->second);
}

} // namespace

bool takeSnapshot()
{
    seen.clear();
    stale = false;
    held.clear();
    return managedObjects(held);
}

const ManagedObjects &snapshot()
{
    return held;
}

void watchDiscovery()
{
    sdbus::IConnection *bus = connection();
    if (bus == nullptr || watching++ > 0)
        return;
    try {
        slots.push_back(onInterfacesAdded(*bus, objectsAdded, unreadable));
        // An object going away is not one that the discovery saw.
        slots.push_back(onInterfacesRemoved(*bus, objectsRemoved, [](const std::string &) { stale = true; }));
        slots.push_back(
            onPropertiesChanged(*bus, "path_namespace='/org/bluez'", propertiesChanged, unreadable));
    } catch (const sdbus::Error &e) {
        noticeFailure("AddMatch", e);
    }
}

void stopWatching()
{
    if (watching == 0 || --watching > 0)
        return;
    sdbus::IConnection *bus = connection();
    if (bus != nullptr) {
        // What arrived during the discovery, within a call's limit; a
        // broken bus shows at the next call.
        handlePending(*bus, callDeadline("the discovery's last signals"));
    }
    slots.clear();
    if (stale) {
        // What the unreadable signals said, from a new listing; the
        // devices they spoke of stay seen.
        ManagedObjects objects;
        if (managedObjects(objects))
            held = std::move(objects);
        stale = false;
    }
}

void takeSignals()
{
    sdbus::IConnection *bus = connection();
    if (watching > 0 && bus != nullptr)
        handlePending(*bus, Deadline("", TAKE_SIGNALS_SECONDS));
}

const std::set<std::string> &seenInDiscovery()
{
    return seen;
}

bool switchedOffDuringDiscovery(const std::string &path)
{
    return switchedOff.count(path) != 0;
}

std::map<std::string, AdapterState> takeSwitchedOff()
{
    std::map<std::string, AdapterState> taken;
    taken.swap(switchedOff);
    return taken;
}

} // namespace bluez
