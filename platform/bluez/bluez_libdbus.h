// libdbus, loaded when the first listing is read: a run that lists nothing
// (--help, --version, a refused argument) never loads it.
#pragma once

#include <dbus/dbus.h>

#include <string>

namespace bluez {

struct Libdbus {
    decltype(&dbus_error_init) error_init;
    decltype(&dbus_error_free) error_free;
    decltype(&dbus_bus_get_private) bus_get_private;
    decltype(&dbus_connection_set_exit_on_disconnect) connection_set_exit_on_disconnect;
    decltype(&dbus_connection_get_is_connected) connection_get_is_connected;
    decltype(&dbus_connection_close) connection_close;
    decltype(&dbus_connection_unref) connection_unref;
    decltype(&dbus_connection_send_with_reply_and_block) connection_send_with_reply_and_block;
    decltype(&dbus_message_new_method_call) message_new_method_call;
    decltype(&dbus_message_unref) message_unref;
    decltype(&dbus_message_get_signature) message_get_signature;
    decltype(&dbus_message_iter_init) message_iter_init;
    decltype(&dbus_message_iter_get_arg_type) message_iter_get_arg_type;
    decltype(&dbus_message_iter_get_element_type) message_iter_get_element_type;
    decltype(&dbus_message_iter_get_basic) message_iter_get_basic;
    decltype(&dbus_message_iter_recurse) message_iter_recurse;
    decltype(&dbus_message_iter_next) message_iter_next;
};

// The library's calls, loaded at the first call and kept; null, with `why`
// set, when it cannot be loaded.
const Libdbus *libdbus(std::string &why);

} // namespace bluez
