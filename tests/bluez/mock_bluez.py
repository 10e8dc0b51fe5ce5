"""A private D-Bus system bus and a mock BlueZ on it, for running btpair's
BlueZ build against."""

import os
import signal
import subprocess
from pathlib import Path

import dbus
import dbusmock

from support import wait_for

TEMPLATE = Path(__file__).with_name("bluez_pairing_template.py")
MOCK = "org.freedesktop.DBus.Mock"
BLUEZ_MOCK = "org.bluez.Mock"
DEVICE = "org.bluez.Device1"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SystemBus:
    """A dbus-daemon of the test's own, reached through DBUS_SYSTEM_BUS_ADDRESS."""

    def __init__(self, folder: Path):
        config = folder / "system-bus.conf"
        config.write_text(BUS_CONFIG)
        self.pid, self.address = dbusmock.DBusTestCase.start_dbus(conf=config)
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = self.address

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)
        os.environ.pop("DBUS_SYSTEM_BUS_ADDRESS", None)


class MockBluez:
    """bluetoothd as the template plays it, with helpers to set it up and
    to read what was called on it."""

    def __init__(self):
        self.process, self.root = dbusmock.DBusTestCase.spawn_server_template(
            str(TEMPLATE), {}, stdout=subprocess.DEVNULL)
        self.bus = dbusmock.DBusTestCase.get_dbus(system_bus=True)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        # The next test's mock must not start beside this one's name.
        wait_for(lambda: not self.bus.name_has_owner("org.bluez"), "the stopped mock still owns org.bluez", timeout=10)

    def object(self, path):
        return self.bus.get_object("org.bluez", path)

    def add_adapter(self, name, alias, powered=True):
        path = self.root.AddAdapter(name, alias, dbus_interface=BLUEZ_MOCK)
        if not powered:
            self.object(path).Set("org.bluez.Adapter1", "Powered", False, dbus_interface=dbus.PROPERTIES_IFACE)
        return str(path)

    def add_device(self, adapter, address, name=None):
        if name is None:
            return str(self.root.AddNamelessDevice(adapter, address, dbus_interface=BLUEZ_MOCK))
        return str(self.root.AddDevice(adapter, address, name, dbus_interface=BLUEZ_MOCK))

    def age_device(self, device, address_type="public"):
        self.root.AgeDevice(device, address_type, dbus_interface=BLUEZ_MOCK)

    def set_pairing(self, device, request="pin", secret="7315", error=""):
        self.root.SetPairing(device, request, secret, error, dbus_interface=BLUEZ_MOCK)

    def fail(self, path, interface, method, signature, error, text="refused by the test"):
        """Makes `method` of the object at `path` fail with the D-Bus error
        `error` (and its message `text`) from now on."""
        code = f"raise dbus.exceptions.DBusException({text!r}, name='{error}')"
        self.object(path).AddMethod(interface, method, signature, "", code, dbus_interface=MOCK)

    def remove_device(self, adapter, device):
        """BlueZ forgets the device, as it does a device found but not
        paired after its TemporaryTimeout."""
        self.object(adapter).RemoveDevice(dbus.ObjectPath(device), dbus_interface="org.bluez.Adapter1")

    def pause(self):
        """Stops bluetoothd where it stands (SIGSTOP): it is on the bus but
        answers nothing until resume()."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def resume(self):
        os.kill(self.process.pid, signal.SIGCONT)

    def kill(self):
        """Ends bluetoothd at once, as a crash would."""
        self.process.kill()

    def mark_paired(self, adapter, address):
        self.root.PairDevice(adapter, address, 5898764, dbus_interface=BLUEZ_MOCK)

    def calls(self, path, method):
        """The arguments of each call of `method` on the object at `path`."""
        return [[self._plain(a) for a in args]
                for _, args in self.object(path).GetMethodCalls(method, dbus_interface=MOCK)]

    def device_property(self, path, name):
        return self._plain(self.object(path).Get(DEVICE, name, dbus_interface=dbus.PROPERTIES_IFACE))

    @classmethod
    def _plain(cls, value):
        if isinstance(value, dbus.Boolean):
            return bool(value)
        if isinstance(value, (dbus.Dictionary, dict)):
            return {str(k): cls._plain(v) for k, v in value.items()}
        if isinstance(value, (dbus.Array, list)):
            return [cls._plain(v) for v in value]
        if isinstance(value, str):
            return str(value)
        if isinstance(value, int):
            return int(value)
        return value
