// BlueZ's objects read through libdbus, for when sd-bus refuses a reply.
//
// The bus daemon forwards any UTF-8 string, Unicode's noncharacters
// (U+FFFE, U+FFFF, U+FDD0 to U+FDEF, ...) among them, and bluetoothd passes
// on what a device sends as its name. sd-bus refuses to read such a string
// and, with it, the rest of the message: one device nearby with such a name
// would hide every adapter and device of a GetManagedObjects reply. libdbus
// reads them; each unprintable character (printableText) becomes "?", as the
// console shows it anyway, so that the values can travel as sd-bus variants.
#pragma once

#include "bluez_bus.h"

#include <string>

// Every object that BlueZ publishes, as GetManagedObjects lists them, with
// the properties of the types btpair reads (strings, object paths, numbers,
// booleans, string arrays); others are left out. False, with `error` set to
// the D-Bus error, when the call fails.
bool bluezReadObjectsLeniently(bluez::ManagedObjects &objects, std::string &error);
