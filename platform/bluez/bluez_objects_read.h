// BlueZ's objects, as GetManagedObjects lists them, read through libdbus.
//
// The bus daemon forwards any UTF-8 string, Unicode's noncharacters
// (U+FFFE, U+FFFF, U+FDD0 to U+FDEF, ...) among them, and bluetoothd passes
// on what a device sends as its name. sd-bus refuses to read such a string
// and, with it, the rest of the message: one device nearby with such a name
// would hide every adapter and device of a listing. libdbus reads them, so
// the listing is read once, by libdbus, into plain values; the program
// shows each unprintable character as "?" where it writes a name.
#pragma once

#include "bluez_bus.h"

#include <string>

namespace bluez {

struct ObjectsReadFailure {
    std::string name;      // the D-Bus error, or "" for a reply of another shape
    std::string message;   // its text
    std::string signature; // for a reply of another shape: its signature ("" when empty)
};

// Every object that BlueZ publishes, with the properties of the types that
// btpair reads (strings, object paths, numbers, booleans, string arrays);
// others are left out. False, with `failure` set, when the call fails or its
// reply is not of BlueZ's shape. The call is traced.
bool readObjects(ManagedObjects &objects, ObjectsReadFailure &failure);

} // namespace bluez
