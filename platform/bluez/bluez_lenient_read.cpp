/*
 * Calls GetManagedObjects through libdbus's blocking interface and rebuilds the reply as nested
 * maps of sd-bus variants. bluezReadObjectsLeniently opens or reuses the connection, sends the
 * call, checks the reply's signature and walks objects and interfaces; readProperties and
 * readValue take over for the property dictionaries and their values. At each level the walk
 * recurses into an entry, reads the key, steps on and then reads the value, so the order of the
 * iterator calls matters. The connection is a plain static without a lock, so calls must not
 * overlap.
 */
#include "bluez_lenient_read.h"

#include <console_line.h>

#include <dbus/dbus.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A connection of libdbus's own, opened at the first refused reply and kept.
DBusConnection *lenientBus = nullptr;

// Serves strings and object paths alike, as libdbus hands out both as a char pointer. That pointer
// belongs to the message, so the text is copied out before the reply is released.
std::string readString(DBusMessageIter &iter)
{
    const char *text = nullptr;
    dbus_message_iter_get_basic(&iter, &text);
    return printableText(text != nullptr ? text : "");
}

// T must have exactly the width of the D-Bus type under `iter`, because libdbus writes the raw
// value into it. readValue ensures this by choosing T from the type code.
template <typename T>
sdbus::Variant basic(DBusMessageIter &iter)
{
    T value{};
    dbus_message_iter_get_basic(&iter, &value);
    return sdbus::Variant(value);
}

// The value under `iter` (inside a variant) as an sd-bus variant; false for
// a type that btpair does not read.
bool readValue(DBusMessageIter &iter, sdbus::Variant &value)
{
    // When the result is false, `value` is left as it was.
    switch (dbus_message_iter_get_arg_type(&iter)) {
    case DBUS_TYPE_STRING:
        value = sdbus::Variant(readString(iter));
        return true;
    case DBUS_TYPE_OBJECT_PATH:
        value = sdbus::Variant(sdbus::ObjectPath(readString(iter)));
        return true;
    case DBUS_TYPE_BOOLEAN: {
        // A D-Bus boolean is written as a 32-bit dbus_bool_t; reading it straight into a C++ bool
        // would write past it.
        dbus_bool_t flag = FALSE;
        dbus_message_iter_get_basic(&iter, &flag);
        value = sdbus::Variant(flag != FALSE);
        return true;
    }
    case DBUS_TYPE_BYTE:
        value = basic<std::uint8_t>(iter);
        return true;
    case DBUS_TYPE_INT16:
        value = basic<std::int16_t>(iter);
        return true;
    case DBUS_TYPE_UINT16:
        value = basic<std::uint16_t>(iter);
        return true;
    case DBUS_TYPE_INT32:
        value = basic<std::int32_t>(iter);
        return true;
    case DBUS_TYPE_UINT32:
        value = basic<std::uint32_t>(iter);
        return true;
    case DBUS_TYPE_ARRAY: {
        // The element type comes from the signature, so an empty string array passes this test too
        // and yields an empty vector.
        if (dbus_message_iter_get_element_type(&iter) != DBUS_TYPE_STRING)
            return false;
        std::vector<std::string> items;
        DBusMessageIter item;
        dbus_message_iter_recurse(&iter, &item);
        for (; dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING; dbus_message_iter_next(&item))
            items.push_back(readString(item));
        value = sdbus::Variant(items);
        return true;
    }
    default:
        return false;
    }
}

// a{sv} under `iter` into `properties`.
void readProperties(DBusMessageIter &iter, bluez::Properties &properties)
{
    DBusMessageIter entry;
    // Past the last entry the argument type is DBUS_TYPE_INVALID, which ends the loop; an empty
    // dictionary ends it at once.
    for (dbus_message_iter_recurse(&iter, &entry); dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entry)) {
        DBusMessageIter field;
        dbus_message_iter_recurse(&entry, &field);
        const std::string name = readString(field);
        dbus_message_iter_next(&field);
        DBusMessageIter inner;
        // The value of an a{sv} entry is a variant: one more recursion reaches the value that it
        // wraps.
        dbus_message_iter_recurse(&field, &inner);
        sdbus::Variant value;
        if (readValue(inner, value))
            properties[name] = std::move(value);
    }
}

} // namespace

bool bluezReadObjectsLeniently(bluez::ManagedObjects &objects, std::string &error)
{
    DBusError failure;
    dbus_error_init(&failure);
    if (lenientBus == nullptr) {
        lenientBus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &failure);
        if (lenientBus == nullptr) {
            // The name is copied before dbus_error_free releases it. lenientBus is still null
            // here, so the next call tries to connect again.
            error = failure.name != nullptr ? failure.name : "org.freedesktop.DBus.Error.Failed";
            dbus_error_free(&failure);
            return false;
        }
        // libdbus ends the whole process by default when a connection made by dbus_bus_get_private
        // is lost.
        dbus_connection_set_exit_on_disconnect(lenientBus, FALSE);
    }
    DBusMessage *call =
        dbus_message_new_method_call(bluez::SERVICE, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    // libdbus takes milliseconds: a count of 5000000 becomes 5000.
    const int limit = static_cast<int>(bluez::callLimit().count() / 1000);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(lenientBus, call, limit, &failure);
    dbus_message_unref(call);
    if (reply == nullptr) {
        error = failure.name != nullptr ? failure.name : "org.freedesktop.DBus.Error.Failed";
        dbus_error_free(&failure);
        // After a mere time-out the connection is still good and is kept. A lost one is closed and
        // then released, as libdbus requires for a private connection, and the null makes the next
        // call connect anew.
        if (!dbus_connection_get_is_connected(lenientBus)) {
            dbus_connection_close(lenientBus);
            dbus_connection_unref(lenientBus);
            lenientBus = nullptr;
        }
        return false;
    }
    // A second call may get another answer than the first: its shape is
    // checked again before a value of it is read.
    const char *signature = dbus_message_get_signature(reply);
    if (signature == nullptr || std::strcmp(signature, bluez::OBJECTS_SIGNATURE) != 0) {
        error = "org.freedesktop.DBus.Error.InvalidSignature";
        dbus_message_unref(reply);
        return false;
    }
    // Cleared only now, so the failures above leave the caller's `objects` untouched.
    objects.clear();
    DBusMessageIter top;
    if (dbus_message_iter_init(reply, &top) && dbus_message_iter_get_arg_type(&top) == DBUS_TYPE_ARRAY) {
        DBusMessageIter object;
        for (dbus_message_iter_recurse(&top, &object); dbus_message_iter_get_arg_type(&object) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&object)) {
            DBusMessageIter field;
            dbus_message_iter_recurse(&object, &field);
            // The index creates the entry, so an object without interfaces is still listed; the
            // same holds below for an interface without readable properties.
            auto &interfaces = objects[sdbus::ObjectPath(readString(field))];
            dbus_message_iter_next(&field);
            DBusMessageIter interface;
            for (dbus_message_iter_recurse(&field, &interface);
                 dbus_message_iter_get_arg_type(&interface) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&interface)) {
                DBusMessageIter part;
                dbus_message_iter_recurse(&interface, &part);
                const std::string name = readString(part);
                dbus_message_iter_next(&part);
                readProperties(part, interfaces[name]);
            }
        }
    }
    // The maps hold copies, so nothing in them points into the reply any more.
    dbus_message_unref(reply);
    bluez::traceCall("GetManagedObjects", "/", "", "read through libdbus");
    return true;
}
