/*
 * Lists BlueZ's objects with a blocking GetManagedObjects call, made through the libdbus table
 * that is loaded at run time. readObjects resets the outputs, lets listObjects connect, call and
 * check the reply, and traces the outcome; readReply, readProperties and readValue copy the reply
 * into the maps. `dbus` must be set before any helper runs, since they all call through it. Both
 * it and the connection are statics without a lock, so listings must not overlap.
 */
#include "bluez_objects_read.h"

#include "bluez_libdbus.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace bluez {

namespace {

// libdbus's calls, once loaded.
const Libdbus *dbus = nullptr;

// A connection of libdbus's own, opened at the first listing and kept while
// it stays connected.
DBusConnection *objectsBus = nullptr;

// Needs an open objectsBus. A private connection has to be closed before its last reference goes;
// the null afterwards makes listObjects connect again.
void dropConnection()
{
    dbus->connection_close(objectsBus);
    dbus->connection_unref(objectsBus);
    objectsBus = nullptr;
}

// Copies both texts before error_free releases them. The fallback keeps `failure.name` from being
// empty, which readObjects would take for a reply of the wrong shape.
void failWith(DBusError &error, ObjectsReadFailure &failure)
{
    failure.name = error.name != nullptr ? error.name : "org.freedesktop.DBus.Error.Failed";
    failure.message = error.message != nullptr ? error.message : "";
    dbus->error_free(&error);
}

// Copies the text, because the pointer belongs to the message. Nothing is replaced: unprintable
// characters reach the caller as they came.
std::string readString(DBusMessageIter &iter)
{
    const char *text = nullptr;
    dbus->message_iter_get_basic(&iter, &text);
    return text != nullptr ? text : "";
}

// libdbus writes the raw value into `value`, so T must be as wide as the D-Bus type; the type code
// in readValue picks it.
template <typename T>
Value basic(DBusMessageIter &iter)
{
    T value{};
    dbus->message_iter_get_basic(&iter, &value);
    return Value(value);
}

// The value under `iter` (inside a variant); false for a type that btpair
// does not read.
bool readValue(DBusMessageIter &iter, Value &value)
{
    switch (dbus->message_iter_get_arg_type(&iter)) {
    case DBUS_TYPE_STRING:
        value = readString(iter);
        return true;
    case DBUS_TYPE_OBJECT_PATH:
        value = sdbus::ObjectPath(readString(iter));
        return true;
    case DBUS_TYPE_BOOLEAN: {
        // D-Bus booleans fill 32 bits, more than a C++ bool holds, hence the variable between.
        dbus_bool_t flag = FALSE;
        dbus->message_iter_get_basic(&iter, &flag);
        value = flag != FALSE;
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
        // Other arrays are refused before anything is read. An empty string array still has its
        // element type and gives an empty vector.
        if (dbus->message_iter_get_element_type(&iter) != DBUS_TYPE_STRING)
            return false;
        std::vector<std::string> items;
        DBusMessageIter item;
        dbus->message_iter_recurse(&iter, &item);
        for (; dbus->message_iter_get_arg_type(&item) == DBUS_TYPE_STRING; dbus->message_iter_next(&item))
            items.push_back(readString(item));
        value = std::move(items);
        return true;
    }
    default:
        return false;
    }
}

// a{sv} under `iter` into `properties`.
void readProperties(DBusMessageIter &iter, Properties &properties)
{
    DBusMessageIter entry;
    // The type becomes DBUS_TYPE_INVALID after the last entry, so an empty dictionary adds
    // nothing.
    for (dbus->message_iter_recurse(&iter, &entry); dbus->message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
         dbus->message_iter_next(&entry)) {
        DBusMessageIter field;
        dbus->message_iter_recurse(&entry, &field);
        std::string name = readString(field);
        dbus->message_iter_next(&field);
        DBusMessageIter inner;
        // Steps into the variant; readValue expects the wrapped value and would refuse the variant
        // itself.
        dbus->message_iter_recurse(&field, &inner);
        Value value;
        // A property of an unread type is left out without failing the listing. emplace keeps the
        // first value should a name come twice.
        if (readValue(inner, value))
            properties.emplace(std::move(name), std::move(value));
    }
}

// Walks by position and reads keys without checking their types, so the caller must have matched
// the signature first. An adapter's properties end up, for example, under
// objects["/org/bluez/hci0"]["org.bluez.Adapter1"].
void readReply(DBusMessage *reply, ManagedObjects &objects)
{
    DBusMessageIter top;
    if (!dbus->message_iter_init(reply, &top) || dbus->message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY)
        return;
    DBusMessageIter object;
    for (dbus->message_iter_recurse(&top, &object); dbus->message_iter_get_arg_type(&object) == DBUS_TYPE_DICT_ENTRY;
         dbus->message_iter_next(&object)) {
        DBusMessageIter field;
        dbus->message_iter_recurse(&object, &field);
        // Indexing creates the entry, so an object shows up even when it has no interfaces, and an
        // interface below even when none of its properties could be read.
        auto &interfaces = objects[sdbus::ObjectPath(readString(field))];
        dbus->message_iter_next(&field);
        DBusMessageIter interface;
        for (dbus->message_iter_recurse(&field, &interface);
             dbus->message_iter_get_arg_type(&interface) == DBUS_TYPE_DICT_ENTRY; dbus->message_iter_next(&interface)) {
            DBusMessageIter part;
            dbus->message_iter_recurse(&interface, &part);
            const std::string name = readString(part);
            dbus->message_iter_next(&part);
            readProperties(part, interfaces[name]);
        }
    }
}

// The call and its reply, untraced.
bool listObjects(ManagedObjects &objects, ObjectsReadFailure &failure)
{
    std::string why;
    // Cheap to repeat: the library is loaded at the first call, and later ones get the kept
    // result.
    dbus = libdbus(why);
    if (dbus == nullptr) {
        failure.name = "org.freedesktop.DBus.Error.Failed";
        failure.message = why;
        return false;
    }
    DBusError error;
    dbus->error_init(&error);
    // A bus that went away since: connect anew.
    if (objectsBus != nullptr && !dbus->connection_get_is_connected(objectsBus))
        dropConnection();
    // True at the first listing, after a failed connect and after a dropped connection.
    if (objectsBus == nullptr) {
        objectsBus = dbus->bus_get_private(DBUS_BUS_SYSTEM, &error);
        if (objectsBus == nullptr) {
            failWith(error, failure);
            return false;
        }
        // Without this, libdbus would end the program when the bus goes away.
        dbus->connection_set_exit_on_disconnect(objectsBus, FALSE);
    }
    DBusMessage *call =
        dbus->message_new_method_call(SERVICE, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    const int limit = callDeadline("GetManagedObjects").pollMilliseconds();
    DBusMessage *reply = dbus->connection_send_with_reply_and_block(objectsBus, call, limit, &error);
    // The send has returned, so the request is released here once for both the good and the failed
    // outcome.
    dbus->message_unref(call);
    if (reply == nullptr) {
        // A call that merely ran out of time leaves the connection usable and kept; it is dropped
        // only when it is no longer connected.
        failWith(error, failure);
        if (!dbus->connection_get_is_connected(objectsBus))
            dropConnection();
        return false;
    }
    // Whoever owns org.bluez may answer with anything: only BlueZ's shape
    // is read.
    const char *signature = dbus->message_get_signature(reply);
    // The whole signature must match, since reading a key of another type as a string would take
    // arbitrary bytes for a pointer.
    if (signature == nullptr || std::strcmp(signature, OBJECTS_SIGNATURE) != 0) {
        // `failure.name` stays empty on this path, and that is how readObjects tells an unexpected
        // reply from a D-Bus error.
        failure.signature = signature != nullptr ? signature : "";
        dbus->message_unref(reply);
        return false;
    }
    readReply(reply, objects);
    dbus->message_unref(reply);
    return true;
}

} // namespace

// Has three outcomes: true with the objects; false with a D-Bus error's name and message; or false
// with an empty name and the signature that came instead.
bool readObjects(ManagedObjects &objects, ObjectsReadFailure &failure)
{
    // Cleared before the call, so a failed listing leaves no objects from an earlier one.
    // `failure` is reset for the same reason: an old name would make a wrong shape look like a
    // D-Bus error.
    objects.clear();
    failure = ObjectsReadFailure{};
    const bool read = listObjects(objects, failure);
    if (read)
        traceCall("GetManagedObjects", "/", "");
    else if (failure.name.empty())
        traceCall("GetManagedObjects", "/", "unexpected reply", failure.signature);
    else
        traceCall("GetManagedObjects", "/", failure.name, failure.message);
    return read;
}

} // namespace bluez
