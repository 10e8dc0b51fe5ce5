"""Guest A's side of the real-stack runs: for each case of /mnt/cases.json
an operator runs btpair (the BlueZ build, from the host's tree), waits for
the address prompt, acts as the case says (waits, has the device switched
off), types the device's address and a code, and notes what btpair
printed, its exit code and the time from the typing to its end in
/mnt/results.json. A number that btpair shows for typing on the device is
handed to the device's person (/mnt/station.<case>.shown)."""

import json
import os
import re
import selectors
import subprocess
import threading
import time

import dbus

from flags import await_flag, say

PROMPT = "请输入要配对的设备MAC地址：".encode()
SHOWN = re.compile(r"type (\d{6}) on the device")


def power_on():
    bus = dbus.SystemBus()
    deadline = time.monotonic() + 30
    adapters = []
    while not adapters:
        # bluetoothd may not be on the bus yet.
        try:
            manager = dbus.Interface(bus.get_object("org.bluez", "/"), "org.freedesktop.DBus.ObjectManager")
            adapters = [p for p, i in manager.GetManagedObjects().items() if "org.bluez.Adapter1" in i]
        except dbus.DBusException:
            if time.monotonic() > deadline:
                raise
        time.sleep(0.2)
    properties = dbus.Interface(bus.get_object("org.bluez", adapters[0]), "org.freedesktop.DBus.Properties")
    properties.Set("org.bluez.Adapter1", "Powered", dbus.Boolean(True))
    return bus, adapters[0]


def forget_devices(bus, adapter_path):
    manager = dbus.Interface(bus.get_object("org.bluez", "/"), "org.freedesktop.DBus.ObjectManager")
    adapter = dbus.Interface(bus.get_object("org.bluez", adapter_path), "org.bluez.Adapter1")
    for path, interfaces in manager.GetManagedObjects().items():
        if "org.bluez.Device1" in interfaces:
            adapter.RemoveDevice(path)


def device_trusted(bus, address):
    """Whether bluetoothd holds the device with `address` trusted now."""
    manager = dbus.Interface(bus.get_object("org.bluez", "/"), "org.freedesktop.DBus.ObjectManager")
    for interfaces in manager.GetManagedObjects().values():
        device = interfaces.get("org.bluez.Device1")
        if device is not None and str(device.get("Address")) == address:
            return bool(device.get("Trusted", False))
    return None


def run_case(number, case, env):
    env = dict(env, SIM_TRACE=f"/mnt/trace.{number}.jsonl")
    process = subprocess.Popen([os.environ["BTPAIR"]], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    errors = []

    def read_errors():
        for raw in process.stderr:
            line = raw.decode("utf-8", "replace")
            errors.append(line)
            shown = SHOWN.search(line)
            if shown:
                say(f"station.{number}.shown", shown.group(1))

    reader = threading.Thread(target=read_errors)
    reader.start()
    out = b""
    deadline = time.monotonic() + 60
    with selectors.DefaultSelector() as selector:
        selector.register(process.stdout, selectors.EVENT_READ)
        while PROMPT not in out and time.monotonic() < deadline:
            if selector.select(1):
                chunk = os.read(process.stdout.fileno(), 65536)
                if not chunk:
                    break
                out += chunk
    if PROMPT not in out:
        process.kill()
        process.wait()
        reader.join()
        return {"case": case["name"], "stdout": out.decode("utf-8", "replace"), "stderr": "".join(errors),
                "code": None, "seconds": None, "address": None}
    listed = re.search(r"\[Name\]:" + re.escape(os.environ["DEVICE_NAME"]) + r"\t\[Address\]:([0-9A-F:]{17})",
                       out.decode("utf-8", "replace"))
    address = listed.group(1) if listed else "00:00:00:00:00:00"
    time.sleep(case.get("wait_at_prompt", 0))
    if case.get("switch_off"):
        say(f"station.{number}.off")
        await_flag(f"device.{number}.off")
        time.sleep(case.get("after_switch_off", 0))
    started = time.monotonic()
    try:
        process.stdin.write(f"{address}\n{case.get('code', '7315')}\n".encode())
        process.stdin.close()
    except BrokenPipeError:
        pass
    timer = threading.Timer(150, process.kill)
    timer.start()
    rest = process.stdout.read()
    code = process.wait()
    timer.cancel()
    seconds = time.monotonic() - started
    reader.join()
    return {"case": case["name"], "stdout": (out + rest).decode("utf-8", "replace"), "stderr": "".join(errors),
            "code": code, "seconds": round(seconds, 2), "address": address}


def main():
    with open("/mnt/cases.json") as cases_file:
        cases = json.load(cases_file)
    bus, adapter = power_on()
    await_flag("device.up")
    env = dict(os.environ, SIM_TIME_SCALE=os.environ["SIM_TIME_SCALE"],
               SIM_INQUIRY_SCALE=os.environ["SIM_INQUIRY_SCALE"])
    results = []
    for number, case in enumerate(cases):
        say(f"station.{number}.start")
        await_flag(f"device.{number}.ready")
        result = run_case(number, case, env)
        result["trusted"] = device_trusted(bus, result["address"]) if result["address"] else None
        say(f"station.{number}.done")
        await_flag(f"device.{number}.clean")
        asked = f"/mnt/device.{number}.asked"
        result["device_asked"] = open(asked).read().splitlines() if os.path.exists(asked) else []
        results.append(result)
        say("results.json", json.dumps(results, ensure_ascii=False, indent=1))
        if "did not end in the time given to a pairing" in result["stderr"]:
            # The emulator's link is wedged now: the host boots afresh for
            # the cases left.
            break
        if not case.get("keep_pairing"):
            forget_devices(bus, adapter)


if __name__ == "__main__":
    main()
