// The system D-Bus and BlueZ (bluetoothd) on it: the connection, BlueZ's
// objects as one listing, and BlueZ's calls, each within a deadline and
// traced with what came back.
#pragma once

#include "bluez_names.h"
#include "bluez_values.h"

#include <deadline.h>

#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <string>

namespace bluez {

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

// A proxy of BlueZ's object at `path` on the kept connection; throws
// sdbus::Error when there is no connection.
std::unique_ptr<sdbus::IProxy> proxy(const std::string &path);

// The "call" of the trace record of a call to BlueZ (the tests read it here).
const char *const BLUEZ_RECORD = "bluez";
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
// The same, but never past `outer`, however little it leaves.
Deadline callDeadlineInside(const char *method, const Deadline &outer);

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

} // namespace bluez
