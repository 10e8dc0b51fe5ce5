// The pairing benchmark's yardstick: the least that a program must do to
// pair a device through BlueZ as btpair does, on libdbus alone. It
// registers a DisplayOnly agent, finds the device (a discovery until BlueZ
// holds it), asks for the code ("code: "), pairs answering the agent as
// btpair does, prints the outcome ("paired", or "failed: <error>"), sets
// the device trusted and unregisters the agent.
//
//   least_work_pairing ADAPTER_PATH ADDRESS
#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

const char *const BLUEZ = "org.bluez";
const char *const AGENT_PATH = "/least/agent";
// Global because the agent handler is registered without user data and reads the code from here;
// main fills it before it sends Pair.
std::string code;

// Takes over the caller's reference to the message, so a freshly built one can be passed straight
// in. Returns null with the error filled on a timeout or an error reply; otherwise the caller must
// unref the reply. libdbus wants the error unset on entry.
DBusMessage *call(DBusConnection *bus, DBusMessage *message, DBusError *error, int milliseconds = 10000)
{
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, message, milliseconds, error);
    dbus_message_unref(message);
    return reply;
}

DBusHandlerResult agent(DBusConnection *bus, DBusMessage *message, void *)
{
    const char *member = dbus_message_get_member(message);
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL || member == nullptr)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessage *reply = nullptr;
    if (std::strcmp(member, "RequestPinCode") == 0) {
        reply = dbus_message_new_method_return(message);
        // libdbus takes the address of the char pointer, not the pointer itself, hence the local
        // variable.
        const char *text = code.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    } else if (std::strcmp(member, "RequestPasskey") == 0) {
        reply = dbus_message_new_method_return(message);
        // The passkey travels as a number, so leading zeros drop out: 001234 is sent as 1234.
        dbus_uint32_t passkey = static_cast<dbus_uint32_t>(std::strtoul(code.c_str(), nullptr, 10));
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &passkey, DBUS_TYPE_INVALID);
    } else if (std::strcmp(member, "AuthorizeService") == 0) {
        reply = dbus_message_new_error(message, "org.bluez.Error.Rejected", "not offered");
    } else {
        // RequestConfirmation, DisplayPasskey, DisplayPinCode,
        // RequestAuthorization, Release, Cancel: accepted.
        reply = dbus_message_new_method_return(message);
    }
    // Sending queues the reply under a reference of the connection's own, so this one is released
    // right after.
    dbus_connection_send(bus, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// RegisterAgent takes the capability after the path, any other method the path alone. The result
// goes to call, which releases it.
DBusMessage *managerCall(const char *method)
{
    DBusMessage *message = dbus_message_new_method_call(BLUEZ, "/org/bluez", "org.bluez.AgentManager1", method);
    const char *path = AGENT_PATH;
    if (std::strcmp(method, "RegisterAgent") == 0) {
        const char *capability = "DisplayOnly";
        dbus_message_append_args(message, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_STRING, &capability,
                                 DBUS_TYPE_INVALID);
    } else {
        dbus_message_append_args(message, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
    }
    return message;
}

// Reads one property as a probe: BlueZ answers with an error for an object it does not have, which
// call turns into null. Every failure, a timeout included, counts as not held, so main's loop
// simply tries again.
bool deviceHeld(DBusConnection *bus, const std::string &device)
{
    DBusMessage *message =
        dbus_message_new_method_call(BLUEZ, device.c_str(), "org.freedesktop.DBus.Properties", "Get");
    const char *interface = "org.bluez.Device1";
    const char *name = "Address";
    dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = call(bus, message, &error);
    dbus_error_free(&error);
    if (reply == nullptr)
        return false;
    dbus_message_unref(reply);
    return true;
}

// Errors are dropped here: when StartDiscovery is refused, main notices only if its wait for the
// device runs out.
void adapterCall(DBusConnection *bus, const std::string &adapter, const char *method)
{
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply =
        call(bus, dbus_message_new_method_call(BLUEZ, adapter.c_str(), "org.bluez.Adapter1", method), &error);
    if (reply != nullptr)
        dbus_message_unref(reply);
    dbus_error_free(&error);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: least_work_pairing ADAPTER_PATH ADDRESS\n";
        return 2;
    }
    const std::string adapter = argv[1];
    std::string device = adapter + "/dev_" + argv[2];
    // With adapter /org/bluez/hci0, an address beginning 0A:1B gives /org/bluez/hci0/dev_0A_1B and
    // so on. Letter case is kept and D-Bus paths are case-sensitive, so the address must be in
    // BlueZ's capitals.
    for (char &c : device)
        if (c == ':')
            c = '_';
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *bus = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
    if (bus == nullptr) {
        std::cerr << "no system bus: " << error.message << "\n";
        return 1;
    }
    const DBusObjectPathVTable table = {nullptr, agent, nullptr, nullptr, nullptr, nullptr};
    // The handler is in place before RegisterAgent, so BlueZ is not told of a path that nothing
    // answers yet.
    dbus_connection_register_object_path(bus, AGENT_PATH, &table, nullptr);
    DBusMessage *registered = call(bus, managerCall("RegisterAgent"), &error);
    if (registered == nullptr) {
        std::cerr << "RegisterAgent: " << error.message << "\n";
        return 1;
    }
    dbus_message_unref(registered);

    adapterCall(bus, adapter, "StartDiscovery");
    for (int tries = 0; !deviceHeld(bus, device); ++tries) {
        // Gives up when tries reaches 601, after 601 sleeps of 50 ms: about 30 seconds, plus the
        // time the probes take.
        if (tries > 600) {
            std::cerr << "the device did not show up\n";
            return 1;
        }
        usleep(50000);
    }
    adapterCall(bus, adapter, "StopDiscovery");

    std::cout << "code: " << std::flush;
    if (!std::getline(std::cin, code))
        return 1;

    DBusPendingCall *pending = nullptr;
    DBusMessage *pair = dbus_message_new_method_call(BLUEZ, device.c_str(), "org.bluez.Device1", "Pair");
    // Sent without blocking, since BlueZ may call the agent before it answers Pair. A blocking
    // call would not dispatch those requests, and each side would wait for the other.
    dbus_connection_send_with_reply(bus, pair, &pending, 120000);
    dbus_message_unref(pair);
    // Each turn may run the agent handler; the loop ends once the reply to Pair itself is in. The
    // -1 lets a turn sleep until there is traffic.
    while (!dbus_pending_call_get_completed(pending))
        dbus_connection_read_write_dispatch(bus, -1);
    DBusMessage *reply = dbus_pending_call_steal_reply(pending);
    dbus_pending_call_unref(pending);
    // An error reply also completes the pending call, so the message type tells success from
    // failure.
    const bool paired = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
    if (paired)
        std::cout << "paired" << std::endl;
    else
        std::cout << "failed: " << dbus_message_get_error_name(reply) << std::endl;
    dbus_message_unref(reply);

    if (paired) {
        DBusMessage *set =
            dbus_message_new_method_call(BLUEZ, device.c_str(), "org.freedesktop.DBus.Properties", "Set");
        const char *interface = "org.bluez.Device1";
        const char *name = "Trusted";
        // The third argument of Set is a variant, which dbus_message_append_args cannot write, so
        // the message is built with iterators.
        DBusMessageIter args, variant;
        dbus_message_iter_init_append(set, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interface);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name);
        dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "b", &variant);
        dbus_bool_t yes = TRUE;
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &yes);
        // The container has to be closed before the message is complete and can be sent.
        dbus_message_iter_close_container(&args, &variant);
        DBusMessage *done = call(bus, set, &error);
        if (done != nullptr)
            dbus_message_unref(done);
        // A failed Set does not change the outcome already printed; the error is cleared because
        // the UnregisterAgent call uses it again.
        dbus_error_free(&error);
    }
    DBusMessage *unregistered = call(bus, managerCall("UnregisterAgent"), &error);
    if (unregistered != nullptr)
        dbus_message_unref(unregistered);
    return paired ? 0 : 1;
}
