#include "bluez_snapshot.h"

#include <memory>

namespace {

// The variants of the snapshot and the match slots belong to the bus
// connection, which the end of the program may close first: they are never
// destroyed.
bluez::ManagedObjects &snapshot = *new bluez::ManagedObjects;
std::vector<sdbus::Slot> &slots = *new std::vector<sdbus::Slot>;
std::set<std::string> seen;

void objectsAdded(sdbus::Message &message)
{
    sdbus::ObjectPath path;
    std::map<std::string, bluez::Properties> interfaces;
    message >> path >> interfaces;
    for (auto &interface : interfaces) {
        if (interface.first == bluez::DEVICE)
            seen.insert(path);
        snapshot[path][interface.first] = std::move(interface.second);
    }
}

void objectsRemoved(sdbus::Message &message)
{
    sdbus::ObjectPath path;
    std::vector<std::string> interfaces;
    message >> path >> interfaces;
    const auto object = snapshot.find(path);
    if (object == snapshot.end())
        return;
    for (const std::string &interface : interfaces)
        object->second.erase(interface);
    if (object->second.empty())
        snapshot.erase(object);
}

void propertiesChanged(sdbus::Message &message)
{
    std::string interface;
    bluez::Properties changed;
    std::vector<std::string> invalidated;
    message >> interface >> changed >> invalidated;
    const std::string path = message.getPath();
    auto object = snapshot.find(path);
    if (object == snapshot.end())
        return;
    auto properties = object->second.find(interface);
    if (properties == object->second.end())
        return;
    if (interface == bluez::DEVICE)
        seen.insert(path);
    for (auto &property : changed)
        properties->second[property.first] = std::move(property.second);
    for (const std::string &name : invalidated)
        properties->second.erase(name);
}

} // namespace

bool bluezTakeSnapshot()
{
    seen.clear();
    snapshot.clear();
    return bluez::managedObjects(snapshot);
}

const bluez::ManagedObjects &bluezSnapshot()
{
    return snapshot;
}

void bluezWatchDiscovery()
{
    sdbus::IConnection *bus = bluez::connection();
    if (bus == nullptr)
        return;
    const std::string from = std::string("type='signal',sender='") + bluez::SERVICE + "',";
    try {
        slots.push_back(bus->addMatch(from + "interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'",
                                      objectsAdded));
        slots.push_back(bus->addMatch(
            from + "interface='org.freedesktop.DBus.ObjectManager',member='InterfacesRemoved'", objectsRemoved));
        slots.push_back(bus->addMatch(from + "interface='" + bluez::PROPERTIES
                                          + "',member='PropertiesChanged',path_namespace='/org/bluez'",
                                      propertiesChanged));
    } catch (const sdbus::Error &e) {
        bluez::noticeFailure("AddMatch", e);
    }
}

void bluezStopWatching()
{
    sdbus::IConnection *bus = bluez::connection();
    if (bus != nullptr) {
        // What arrived during the discovery, within a call's limit.
        const auto deadline = bluez::Clock::now() + bluez::callLimit();
        try {
            while (bluez::Clock::now() < deadline && bus->processPendingRequest()) {
            }
        } catch (const sdbus::Error &) {
            // A broken bus shows at the next call.
        }
    }
    slots.clear();
}

bool bluezSeenInDiscovery(const std::string &path)
{
    return seen.count(path) != 0;
}
