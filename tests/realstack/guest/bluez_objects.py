"""What the guests ask of their bluetoothd over D-Bus, in one place."""

import ctypes
import os
import select
import socket
import struct
import time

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


def forget_devices(bus, adapter_path, settle=3):
    """Has the adapter forget every device bluetoothd holds. A connected
    one that bluetoothd has not bonded with, or whose services it has
    searched since the bonding (waited for at most `settle` s), has its link
    dropped first, through the kernel's management interface; any other is
    removed while connected, as bluetoothd does it:
    - bluetoothd holds a device removed while connected for 2 s
      (DISCONNECT_TIMER in its device.c) before it drops the link, and the
      other side's removal waits for that too;
    - but a link dropped during that search is paged again by the search,
      and the other side's bluetoothd (5.66 and 5.82) answered nothing
      more once the new link met its removal of the device. A removal
      while connected cancels the search first.
    The device forgets first; the station after it."""
    adapter = dbus.Interface(bus.get_object("org.bluez", adapter_path), ADAPTER)
    index = int(adapter_path.rsplit("hci", 1)[-1])
    for path, interfaces in managed_objects(bus).items():
        if DEVICE not in interfaces:
            continue
        properties = dbus.Interface(bus.get_object("org.bluez", path), "org.freedesktop.DBus.Properties")

        # "gone", "free" to be dropped, or "" while still searched.
        def link():
            device = properties.GetAll(DEVICE)
            if not device.get("Connected"):
                return "gone"
            return "free" if not device.get("Paired") or device.get("ServicesResolved") else ""

        if interfaces[DEVICE].get("Connected") and wait_for(link, None, settle, step=0.05) == "free":
            drop_link(index, str(interfaces[DEVICE]["Address"]))
        adapter.RemoveDevice(path)


HCI_DEV_NONE = 0xFFFF
HCI_CHANNEL_CONTROL = 3
MGMT_OP_DISCONNECT = 0x0014
MGMT_EV_CMD_COMPLETE = 0x0001
MGMT_EV_CMD_STATUS = 0x0002


def drop_link(index, address, timeout=10):
    """Has controller `index` drop its link to `address` at once (the
    management interface's Disconnect), and waits for its answer. The
    answer's status is not asked: a link that the other side dropped
    first is no fault. Python's socket module cannot bind the management
    channel, so the socket is libc's."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.socket(socket.AF_BLUETOOTH, socket.SOCK_RAW | socket.SOCK_CLOEXEC, socket.BTPROTO_HCI)
    if fd < 0:
        raise OSError(ctypes.get_errno(), "management socket")
    try:
        where = struct.pack("<HHH", socket.AF_BLUETOOTH, HCI_DEV_NONE, HCI_CHANNEL_CONTROL)
        if libc.bind(fd, where, len(where)) < 0:
            raise OSError(ctypes.get_errno(), "binding the management socket")
        # BR/EDR (type 0), the address's bytes last to first.
        target = bytes(reversed(bytes.fromhex(address.replace(":", "")))) + b"\0"
        os.write(fd, struct.pack("<HHH", MGMT_OP_DISCONNECT, index, len(target)) + target)
        ends = time.monotonic() + timeout
        while (left := ends - time.monotonic()) > 0:
            if not select.select([fd], [], [], left)[0]:
                break
            event = os.read(fd, 1024)
            code, at, _ = struct.unpack_from("<HHH", event)
            if code in (MGMT_EV_CMD_COMPLETE, MGMT_EV_CMD_STATUS) and at == index \
                    and struct.unpack_from("<H", event, 6)[0] == MGMT_OP_DISCONNECT:
                return
    finally:
        os.close(fd)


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
