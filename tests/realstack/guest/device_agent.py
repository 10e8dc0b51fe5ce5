"""Guest B's side of the real-stack runs: for each case of /mnt/cases.json
the device's adapter and an agent with the case's IO capability, answering
as the person at the device would, until the station says the case is
done. Every question BlueZ asks the agent is noted in
/mnt/device.<case>.asked, one line each."""

import json
import os
import signal
import subprocess
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from bluez_objects import first_adapter, forget_devices, set_adapter
from flags import await_flag, flag, say
from processes import process_pid
from program_driver import wait_for

AGENT_PATH = "/test/device_agent"
REJECTED = "org.bluez.Error.Rejected"


class Rejected(dbus.DBusException):
    _dbus_error_name = REJECTED


class DeviceAgent(dbus.service.Object):
    def __init__(self, bus, case, number):
        super().__init__(bus, AGENT_PATH)
        self.case = case
        self.number = number

    def asked(self, *what):
        with open(f"/mnt/device.{self.number}.asked", "a") as out:
            out.write(" ".join(str(w) for w in what) + "\n")

    @dbus.service.method("org.bluez.Agent1", in_signature="", out_signature="")
    def Release(self):
        pass

    @dbus.service.method("org.bluez.Agent1", in_signature="", out_signature="")
    def Cancel(self):
        self.asked("Cancel")

    @dbus.service.method("org.bluez.Agent1", in_signature="o", out_signature="s")
    def RequestPinCode(self, device):
        self.asked("RequestPinCode")
        return self.case.get("pin", "7315")

    @dbus.service.method("org.bluez.Agent1", in_signature="o", out_signature="u",
                         async_callbacks=("ok", "fail"))
    def RequestPasskey(self, device, ok, fail):
        # The person types the number that the station shows.
        self.asked("RequestPasskey")
        shown = f"station.{self.number}.shown"

        def type_when_shown():
            try:
                wait_for(lambda: flag(shown), shown, 30, step=0.1)
            except TimeoutError:
                GLib.idle_add(lambda: fail(Rejected("nothing shown to type")) and False)
                return
            with open(f"/mnt/{shown}") as number:
                passkey = dbus.UInt32(int(number.read().strip()))
            GLib.idle_add(lambda: ok(passkey) and False)

        threading.Thread(target=type_when_shown, daemon=True).start()

    @dbus.service.method("org.bluez.Agent1", in_signature="ouq", out_signature="")
    def DisplayPasskey(self, device, passkey, entered):
        self.asked("DisplayPasskey", f"{int(passkey):06d}", int(entered))

    @dbus.service.method("org.bluez.Agent1", in_signature="os", out_signature="")
    def DisplayPinCode(self, device, pincode):
        self.asked("DisplayPinCode", pincode)

    @dbus.service.method("org.bluez.Agent1", in_signature="ou", out_signature="",
                         async_callbacks=("ok", "fail"))
    def RequestConfirmation(self, device, passkey, ok, fail):
        # The person compares the numbers and accepts, which takes a moment;
        # or accepts the moment the station's operator says (a case that
        # sweeps the answer across the station's limit).
        self.asked("RequestConfirmation", f"{int(passkey):06d}")
        if not self.case.get("answer_on_flag"):
            GLib.timeout_add(500, lambda: ok() and False)
            return
        answer = f"station.{self.number}.answer"

        def accept_when_told():
            try:
                wait_for(lambda: flag(answer), answer, 60, step=0.001)
            except TimeoutError:
                pass
            GLib.idle_add(lambda: ok() and False)

        threading.Thread(target=accept_when_told, daemon=True).start()

    @dbus.service.method("org.bluez.Agent1", in_signature="o", out_signature="")
    def RequestAuthorization(self, device):
        self.asked("RequestAuthorization")

    @dbus.service.method("org.bluez.Agent1", in_signature="os", out_signature="")
    def AuthorizeService(self, device, uuid):
        pass


def btmgmt(*args):
    return subprocess.run(["btmgmt", "--index", "0", *args], capture_output=True, text=True, timeout=30)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    with open("/mnt/cases.json") as cases_file:
        cases = json.load(cases_file)
    path = first_adapter(bus, timeout=180)
    manager = dbus.Interface(bus.get_object("org.bluez", "/org/bluez"), "org.bluez.AgentManager1")
    say("device.up")
    for number, case in enumerate(cases):
        await_flag(f"station.{number}.start", timeout=600)
        if case.get("legacy_pin"):
            # Link-level security: the emulated controllers then pair with
            # PIN codes on both sides (legacy pairing), not with SSP.
            btmgmt("linksec", "on")
        agent = DeviceAgent(bus, case, number)
        manager.RegisterAgent(AGENT_PATH, case["capability"])
        manager.RequestDefaultAgent(AGENT_PATH)
        set_adapter(bus, path, Powered=dbus.Boolean(True), Pairable=dbus.Boolean(True),
                    DiscoverableTimeout=dbus.UInt32(0), Discoverable=dbus.Boolean(True))
        if case.get("alias"):
            # The name the device sends over the air.
            set_adapter(bus, path, Alias=dbus.String(case["alias"]))
        freezer = None
        if case.get("freeze_at_link_key"):
            # This bluetoothd stops once the link key is made: the search
            # of its services that the station's BlueZ then makes is never
            # answered.
            freezer = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "freeze_at_link_key.py"),
                                        str(process_pid(b"bluetoothd")), f"device.{number}.freezer"])
            try:
                await_flag(f"device.{number}.freezer", timeout=30)
            except TimeoutError:
                # The case pairs as any other, which its test tells.
                print(f"case {number}: the helper that stops bluetoothd did not start", flush=True)
        say(f"device.{number}.ready")
        loop = GLib.MainLoop()

        def watch():
            if flag(f"station.{number}.off") and not flag(f"device.{number}.off"):
                # Switched off: the controller leaves the air.
                done = subprocess.run(["btmgmt", "power", "off"], capture_output=True, text=True, timeout=30)
                say(f"device.{number}.off", done.stdout + done.stderr)
            if flag(f"station.{number}.done"):
                loop.quit()
                return False
            return True

        GLib.timeout_add(100, watch)
        loop.run()
        if freezer is not None:
            freezer.kill()
            freezer.wait()
            os.kill(process_pid(b"bluetoothd"), signal.SIGCONT)
        if case.get("legacy_pin"):
            btmgmt("linksec", "off")
        try:
            manager.UnregisterAgent(AGENT_PATH)
            agent.remove_from_connection()
            if case.get("alias"):
                set_adapter(bus, path, Alias=dbus.String(""))
            if not case.get("keep_pairing"):
                forget_devices(bus, path)
        except dbus.DBusException as e:
            # With the air gone (the station's controller removed), this
            # bluetoothd answers nothing more.
            print(f"cleaning up after case {number}: {e}", flush=True)
        say(f"device.{number}.clean")


if __name__ == "__main__":
    main()
