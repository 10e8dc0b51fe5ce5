"""What the guests ask of their bluetoothd over D-Bus, in one place."""

import dbus

from program_driver import retried, wait_for

ADAPTER = "org.bluez.Adapter1"
DEVICE = "org.bluez.Device1"


def managed_objects(bus):
    manager = dbus.Interface(bus.get_object("org.bluez", "/"), "org.freedesktop.DBus.ObjectManager")
    return manager.GetManagedObjects()


def first_adapter(bus, timeout):
    """The path of bluetoothd's first adapter, once there is one: bluetoothd
    may not be on the bus yet, nor the controller attached (which on a busy
    machine takes a minute or more)."""
    def adapters():
        try:
            return sorted(path for path, interfaces in managed_objects(bus).items() if ADAPTER in interfaces)
        except dbus.DBusException:
            return []

    return wait_for(adapters, "no Bluetooth adapter", timeout, 0.2)[0]


def set_adapter(bus, path, timeout=15, **properties):
    """Sets the adapter's properties, each retried while the adapter is
    still busy (with the last case, or just unblocked)."""
    adapter = dbus.Interface(bus.get_object("org.bluez", path), "org.freedesktop.DBus.Properties")
    for name, value in properties.items():
        retried(lambda: adapter.Set(ADAPTER, name, value), dbus.DBusException, timeout)


def forget_devices(bus, adapter_path):
    """Has the adapter forget every device bluetoothd holds."""
    adapter = dbus.Interface(bus.get_object("org.bluez", adapter_path), ADAPTER)
    for path, interfaces in managed_objects(bus).items():
        if DEVICE in interfaces:
            adapter.RemoveDevice(path)


def discovery_wedged(bus, adapter_path, limit=10):
    """Whether bluetoothd can no longer run a discovery for any client: its
    StartDiscovery or StopDiscovery gets no answer, or InProgress. BlueZ 5.66
    can stay so after its adapter was blocked while it restarted a
    discovery (every later StopDiscovery answers InProgress, no inquiry
    runs); only a new bluetoothd gets it going."""
    adapter = dbus.Interface(bus.get_object("org.bluez", adapter_path), ADAPTER)
    try:
        adapter.StartDiscovery(timeout=limit)
        adapter.StopDiscovery(timeout=limit)
    except dbus.DBusException as e:
        return e.get_dbus_name() in ("org.bluez.Error.InProgress", "org.freedesktop.DBus.Error.NoReply")
    return False
