#include "bluez_bus.h"

#include <cstdio>

namespace bluez {

namespace {

const char *const OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager";

std::unique_ptr<sdbus::IConnection> systemBus;
std::string lastNotice;

// One line on standard error for each new reason that BlueZ cannot be
// reached; the rescan loop asks again every few seconds.
void notice(const std::string &reason)
{
    if (reason == lastNotice)
        return;
    lastNotice = reason;
    std::fprintf(stderr, "btpair: %s\n", reason.c_str());
    std::fflush(stderr);
}

bool serviceMissing(const std::string &errorName)
{
    return errorName == "org.freedesktop.DBus.Error.ServiceUnknown"
           || errorName == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

} // namespace

sdbus::IConnection *connection()
{
    if (!systemBus) {
        try {
            systemBus = sdbus::createSystemBusConnection();
        } catch (const sdbus::Error &e) {
            notice("no system D-Bus to reach BlueZ on (" + e.getMessage() + "); no radio until there is one");
            return nullptr;
        }
    }
    return systemBus.get();
}

bool managedObjects(ManagedObjects &objects)
{
    sdbus::IConnection *bus = connection();
    if (bus == nullptr)
        return false;
    try {
        sdbus::createProxy(*bus, SERVICE, "/")
            ->callMethod("GetManagedObjects")
            .onInterface(OBJECT_MANAGER)
            .storeResultsTo(objects);
    } catch (const sdbus::Error &e) {
        if (serviceMissing(e.getName())) {
            notice("BlueZ is not running (no org.bluez on the system bus); no radio until bluetoothd starts");
        } else {
            notice("BlueZ did not list its adapters: " + e.getName() + ": " + e.getMessage());
            // The connection may be gone; the next scan connects anew.
            systemBus.reset();
        }
        return false;
    }
    lastNotice.clear();
    return true;
}

std::vector<std::pair<const sdbus::ObjectPath *, const Properties *>> withInterface(const ManagedObjects &objects,
                                                                                    const char *name)
{
    std::vector<std::pair<const sdbus::ObjectPath *, const Properties *>> found;
    for (const auto &object : objects) {
        const auto interface = object.second.find(name);
        if (interface != object.second.end())
            found.emplace_back(&object.first, &interface->second);
    }
    return found;
}

std::unique_ptr<sdbus::IProxy> proxy(const std::string &path)
{
    sdbus::IConnection *bus = connection();
    if (bus == nullptr)
        throw sdbus::Error("org.freedesktop.DBus.Error.Disconnected", "no system bus");
    return sdbus::createProxy(*bus, SERVICE, path);
}

} // namespace bluez
