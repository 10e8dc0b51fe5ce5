// The system D-Bus and what BlueZ (bluetoothd) publishes on it: the
// connection, BlueZ's calls (each traced with what came back), and the lines
// that tell standard error why BlueZ could not do what btpair asked.
#pragma once

#include <deadline.h>

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace bluez {

const char *const SERVICE = "org.bluez";
const char *const ADAPTER = "org.bluez.Adapter1";
const char *const DEVICE = "org.bluez.Device1";
const char *const AGENT_MANAGER = "org.bluez.AgentManager1";
const char *const AGENT = "org.bluez.Agent1";
const char *const MANAGER_PATH = "/org/bluez";
const char *const PROPERTIES = "org.freedesktop.DBus.Properties";

// The shape of BlueZ's GetManagedObjects reply: each object's interfaces
// with their properties.
const char *const OBJECTS_SIGNATURE = "a{oa{sa{sv}}}";

// A property's value as btpair keeps it: of the types BlueZ's properties
// have that btpair reads (nothing for the rest).
typedef std::variant<std::monostate, std::string, sdbus::ObjectPath, bool, std::uint8_t, std::int16_t, std::uint16_t,
                     std::int32_t, std::uint32_t, std::vector<std::string>>
    Value;
typedef std::map<std::string, Value> Properties;
typedef std::map<sdbus::ObjectPath, std::map<std::string, Properties>> ManagedObjects;
// Properties as sd-bus reads them (a signal, a GetAll), and as btpair keeps them.
typedef std::map<std::string, sdbus::Variant> BusProperties;
Properties plainProperties(const BusProperties &properties);

// The system bus, connected on first use and kept; null while there is no
// system bus to connect to.
sdbus::IConnection *connection();
// Closes the kept connection (no proxy of it may be left); the next call
// connects anew.
void reconnect();

// Every object BlueZ publishes, with its interfaces and properties, in
// object-path order. False when there is no system bus or no BlueZ on it,
// or when the reply is not of BlueZ's shape; the reason goes to standard
// error once a run, not at every call.
bool managedObjects(ManagedObjects &objects);

// The objects among `objects` that have interface `name`, in object-path
// order, each with its properties of that interface.
std::vector<std::pair<const sdbus::ObjectPath *, const Properties *>> withInterface(const ManagedObjects &objects,
                                                                                    const char *name);

// A proxy of BlueZ's object at `path` on the kept connection; throws
// sdbus::Error when there is no connection.
std::unique_ptr<sdbus::IProxy> proxy(const std::string &path);

// Notes a call and what came back (an empty error: success; its message)
// in the trace.
void traceCall(const char *method, const std::string &path, const std::string &error,
               const std::string &message = "");

// How long a call that BlueZ answers from what it knows (no radio traffic)
// may take: 10 s times SIM_TIME_SCALE, but never less than 2 s, so that a
// busy but healthy BlueZ (listing a large cache) is not taken for a hung
// one; traced as bounding `method`. No call waits on the bus library's own
// default.
Deadline callDeadline(const char *method);
// The same, but not past `outer`, and still at least those 2 s.
Deadline callDeadline(const char *method, const Deadline &outer);

// True when the error says that the call got no answer in time.
bool timedOut(const std::string &errorName);
// True when the error says that BlueZ has no such object (any more).
bool objectGone(const std::string &errorName);
// True when the error says that nobody owns org.bluez.
bool bluezMissing(const std::string &errorName);

// Calls `method` of `interface` on the object behind `proxy` and waits for
// the reply until `deadline`; traced. Throws sdbus::Error as the call fails
// or times out.
template <typename... Args>
sdbus::MethodReply callWithin(const Deadline &deadline, sdbus::IProxy &proxy, const char *interface,
                              const char *method, const Args &...args)
{
    auto message = proxy.createMethodCall(interface, method);
    (void)(message << ... << args);
    try {
        sdbus::MethodReply reply = proxy.callMethod(message, deadline.left());
        traceCall(method, proxy.getObjectPath(), "");
        return reply;
    } catch (const sdbus::Error &e) {
        traceCall(method, proxy.getObjectPath(), e.getName(), e.getMessage());
        throw;
    }
}

// The same within callDeadline(method).
template <typename... Args>
sdbus::MethodReply call(sdbus::IProxy &proxy, const char *interface, const char *method, const Args &...args)
{
    return callWithin(callDeadline(method), proxy, interface, method, args...);
}

// `text` on one line: each run of line ends and tabs becomes one space, the
// end is trimmed, and every other unprintable character shows as "?"
// (printableText).
std::string oneLine(const std::string &text);

// One line on standard error (the program's name, ": " and `line`, folded
// by oneLine), once for each line.
void notice(const std::string &line);
// The same once for each `kind` of line, whatever its text.
void noticeOnce(const std::string &kind, const std::string &line);

// BlueZ's error as BlueZ gave it: its name and its message.
std::string errorText(const sdbus::Error &e);

// True when the system's D-Bus policy (or BlueZ on its behalf) refused the
// call.
bool refusedByPolicy(const std::string &errorName);

// What went wrong with the BlueZ call `method`: for a refusal by the
// policy, that the policy refused it and what usually grants it; else that
// it failed, with BlueZ's error.
std::string failureText(const char *method, const sdbus::Error &e);
// Tells failureText once.
void noticeFailure(const char *method, const sdbus::Error &e);

// The value of property `name`, or `fallback` when it is missing or of
// another type.
template <typename T>
T property(const Properties &properties, const char *name, T fallback)
{
    const auto it = properties.find(name);
    const T *value = it != properties.end() ? std::get_if<T>(&it->second) : nullptr;
    return value != nullptr ? *value : fallback;
}

} // namespace bluez
