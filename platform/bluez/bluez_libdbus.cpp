/*
 * Opens libdbus at run time and fills a table of function pointers with the calls that the reading
 * of objects needs. The outcome is decided once a run: later calls return the same table, or null
 * with the same reason. The table is handed out complete or not at all, so a caller that gets it
 * need not test single pointers.
 */
#include "bluez_libdbus.h"

#include <dlfcn.h>

namespace bluez {

namespace {

const char *const LIBRARY = "libdbus-1.so.3";

// F is deduced from the member of Libdbus, but nothing ties `name` to that member: a mismatched
// pair would compile and then call the wrong function.
template <typename F>
bool load(void *library, const char *name, F &call)
{
    call = reinterpret_cast<F>(dlsym(library, name));
    return call != nullptr;
}

} // namespace

const Libdbus *libdbus(std::string &why)
{
    static Libdbus calls{};
    static std::string failure;
    // The language runs this initialiser once, even with several threads calling. A failure is
    // kept as well and not tried again.
    static const bool loaded = [] {
        // RTLD_NOW makes unresolved symbols fail here and not at a later call. The handle is not
        // closed, since the pointers in `calls` lead into the library.
        void *library = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char *error = dlerror();
            failure = error != nullptr ? error : LIBRARY;
            return false;
        }
        // The chain stops at the first missing name and leaves the later pointers null, which is
        // why a partly filled table is never returned.
        const bool all = load(library, "dbus_error_init", calls.error_init)
                         && load(library, "dbus_error_free", calls.error_free)
                         && load(library, "dbus_bus_get_private", calls.bus_get_private)
                         && load(library, "dbus_connection_set_exit_on_disconnect",
                                 calls.connection_set_exit_on_disconnect)
                         && load(library, "dbus_connection_get_is_connected", calls.connection_get_is_connected)
                         && load(library, "dbus_connection_close", calls.connection_close)
                         && load(library, "dbus_connection_unref", calls.connection_unref)
                         && load(library, "dbus_connection_send_with_reply_and_block",
                                 calls.connection_send_with_reply_and_block)
                         && load(library, "dbus_message_new_method_call", calls.message_new_method_call)
                         && load(library, "dbus_message_unref", calls.message_unref)
                         && load(library, "dbus_message_get_signature", calls.message_get_signature)
                         && load(library, "dbus_message_iter_init", calls.message_iter_init)
                         && load(library, "dbus_message_iter_get_arg_type", calls.message_iter_get_arg_type)
                         && load(library, "dbus_message_iter_get_element_type", calls.message_iter_get_element_type)
                         && load(library, "dbus_message_iter_get_basic", calls.message_iter_get_basic)
                         && load(library, "dbus_message_iter_recurse", calls.message_iter_recurse)
                         && load(library, "dbus_message_iter_next", calls.message_iter_next);
        if (!all)
            failure = std::string(LIBRARY) + " lacks a call that btpair needs";
        return all;
    }();
    // Written on success too, when it empties the caller's `why`.
    why = failure;
    return loaded ? &calls : nullptr;
}

} // namespace bluez
