#include "bluez_bus.h"

#include <call_trace.h>

#include <cstdio>
#include <set>

namespace bluez {

namespace {

const char *const OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager";

std::unique_ptr<sdbus::IConnection> systemBus;
std::set<std::string> said;
// The line that says why BlueZ cannot be reached, while it cannot; said
// again after BlueZ was back.
std::string unreachable;

void noticeUnreachable(const std::string &line)
{
    if (line == unreachable)
        return;
    unreachable = line;
    std::fprintf(stderr, "btpair: %s\n", line.c_str());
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
            noticeUnreachable("no system D-Bus to reach BlueZ on (" + e.getMessage()
                              + "); start the system bus (dbus) and bluetoothd; no radio until then");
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
        auto root = sdbus::createProxy(*bus, SERVICE, "/");
        sdbus::MethodReply reply = call(*root, OBJECT_MANAGER, "GetManagedObjects");
        reply >> objects;
    } catch (const sdbus::Error &e) {
        if (serviceMissing(e.getName())) {
            noticeUnreachable("BlueZ is not running (no org.bluez on the system bus); start bluetoothd; "
                              "no radio until then");
        } else if (refusedByPolicy(e.getName())) {
            noticeFailure("GetManagedObjects", e);
        } else {
            noticeUnreachable("BlueZ did not list its adapters: " + errorText(e));
            // The connection may be gone; the next scan connects anew.
            systemBus.reset();
        }
        return false;
    }
    unreachable.clear();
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

void traceCall(const char *method, const std::string &path, const std::string &error)
{
    if (traceEnabled())
        TraceRecord("bluez").text("method", method).text("path", path).text("error", error).write();
}

void notice(const std::string &line)
{
    if (!said.insert(line).second)
        return;
    std::fprintf(stderr, "btpair: %s\n", line.c_str());
    std::fflush(stderr);
}

std::string errorText(const sdbus::Error &e)
{
    return e.getMessage().empty() ? e.getName() : e.getName() + " (" + e.getMessage() + ")";
}

bool refusedByPolicy(const std::string &errorName)
{
    return errorName == "org.freedesktop.DBus.Error.AccessDenied" || errorName == "org.bluez.Error.NotAuthorized"
           || errorName == "org.bluez.Error.NotPermitted";
}

std::string failureText(const char *method, const sdbus::Error &e)
{
    if (refusedByPolicy(e.getName()))
        return std::string("the system's D-Bus policy refused btpair the BlueZ call ") + method + ": " + errorText(e)
               + "; run btpair as root, or as a member of the group that the distribution's BlueZ policy names"
                 " (often \"bluetooth\")";
    return std::string("BlueZ's ") + method + " failed: " + errorText(e);
}

void noticeFailure(const char *method, const sdbus::Error &e)
{
    notice(failureText(method, e));
}

} // namespace bluez
