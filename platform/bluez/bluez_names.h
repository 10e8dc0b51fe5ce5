// The names that BlueZ (bluetoothd) publishes on the system D-Bus: its
// service, its interfaces and objects.
#pragma once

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

} // namespace bluez
