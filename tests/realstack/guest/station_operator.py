"""Guest A's side of the real-stack runs: for each case of /mnt/cases.json
an operator runs btpair (the BlueZ build, from the host's tree), waits for
the address prompt, acts as the case says (waits, has the device switched
off), types the device's address and a code, and notes what btpair
printed, its exit code and the time from the typing to its end in
/mnt/results.json. A number that btpair shows for typing on the device is
handed to the device's person (/mnt/station.<case>.shown)."""

import glob
import json
import os
import re
import signal
import subprocess
import threading
import time

import dbus

from bluez_objects import DEVICE, discovery_wedged, first_adapter, forget_devices, managed_objects, set_adapter
from flags import await_flag, say
from processes import process_pid
from program_driver import Driven, wait_for

PROMPT = "请输入要配对的设备MAC地址：".encode()
SHOWN = re.compile(r"请在设备上输入【(\d{6})】")
COMPARE = "设备上应显示【"


def power_on(limit=30):
    bus = dbus.SystemBus()
    adapter = first_adapter(bus, limit)
    # Just unblocked, the controller may still be held off a moment.
    set_adapter(bus, adapter, timeout=limit, Powered=dbus.Boolean(True))
    return bus, adapter


def device_flags(bus, address):
    """Whether bluetoothd holds the device with `address` paired and trusted
    now (None for each when it has no such device)."""
    for interfaces in managed_objects(bus).values():
        device = interfaces.get(DEVICE)
        if device is not None and str(device.get("Address")) == address:
            return bool(device.get("Paired", False)), bool(device.get("Trusted", False))
    return None, None


def bluetoothd_pid():
    return process_pid(b"bluetoothd")


def restart_bluetoothd():
    """Starts bluetoothd as common.sh does, once the last one is gone."""
    wait_for(lambda: bluetoothd_pid() is None, "bluetoothd did not end", 30)
    with open("/tmp/station.bluetoothd.log", "ab") as log:
        subprocess.Popen(["/usr/libexec/bluetooth/bluetoothd", "-n", "-d", "-f", "/tmp/main.conf"], stdout=log,
                         stderr=log, stdin=subprocess.DEVNULL, start_new_session=True)


def rfkill_block(blocked):
    """The kernel's soft block of the station's controller, as `rfkill
    block bluetooth` sets it."""
    folder = "/sys/class/bluetooth/hci0"
    for entry in os.listdir(folder):
        if entry.startswith("rfkill"):
            with open(f"{folder}/{entry}/soft", "w") as soft:
                soft.write("1" if blocked else "0")


def kernel_bluetooth_lines(lines=10):
    """The kernel's last messages about Bluetooth and the controller's
    emulator, for the log of a lost controller."""
    try:
        done = subprocess.run(["dmesg"], capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.SubprocessError) as e:
        return [f"dmesg: {e}"]
    # The emulator's own end, where the kernel saw it (a crash), with them.
    return [line for line in done.stdout.splitlines()
            if any(word in line for word in ("luetooth", "hci", "btvirt", "segfault", "traps:"))][-lines:]


def set_powered(adapter, on):
    bus = dbus.SystemBus()
    properties = dbus.Interface(bus.get_object("org.bluez", adapter), "org.freedesktop.DBus.Properties")
    properties.Set("org.bluez.Adapter1", "Powered", dbus.Boolean(on))


def discovering(adapter):
    bus = dbus.SystemBus()
    properties = dbus.Interface(bus.get_object("org.bluez", adapter), "org.freedesktop.DBus.Properties")
    return bool(properties.Get("org.bluez.Adapter1", "Discovering"))


def await_in_trace(trace, method, timeout=30):
    """Waits until btpair's trace shows a call of BlueZ's `method`."""
    def called():
        if not os.path.exists(trace):
            return False
        with open(trace) as records:
            return f'"method":"{method}"' in records.read()

    try:
        return wait_for(called, method, timeout, step=0.02)
    except TimeoutError:
        return False


# What the operator or the station's engineer does to BlueZ during a case
# ("act" and "when": at the prompt, once the inquiry runs, once the device
# is asked to compare a number), and undoes when the case has ended.
def act(case, adapter, pid):
    what = case.get("act")
    if what == "freeze":
        os.kill(pid, signal.SIGSTOP)
    elif what == "kill":
        os.kill(pid, signal.SIGKILL)
    elif what == "station_off":
        set_powered(adapter, False)
    elif what == "block":
        rfkill_block(True)
    elif what == "remove_controller":
        # The controller's emulator ends: the kernel removes hci0, as it
        # does a USB adapter pulled out. The station has no radio after it.
        os.kill(process_pid(b"btvirt"), signal.SIGKILL)


def undo(case, adapter, pid):
    what = case.get("act")
    if what == "freeze":
        os.kill(pid, signal.SIGCONT)
    elif what == "kill":
        restart_bluetoothd()
    elif what == "block":
        rfkill_block(False)
    if what in ("kill", "station_off", "block"):
        power_on()


class Run:
    """One btpair as the operator runs it."""

    def __init__(self, number, env, name):
        self.trace = f"/mnt/trace.{number}.jsonl"
        self.number = number
        self.name = name
        self.compare = threading.Event()
        self.program = Driven([os.environ["BTPAIR"]], dict(env, SIM_TRACE=self.trace), on_error_line=self.heed)

    def heed(self, line):
        shown = SHOWN.search(line)
        if shown:
            say(f"station.{self.number}.shown", shown.group(1))
        if COMPARE in line:
            self.compare.set()

    def await_prompt(self, timeout, alone=True):
        """Waits for the address prompt; False once btpair has ended, or,
        for a btpair `alone` on the bus, at once when its trace shows a
        bluetoothd that can no longer discover (see discovery_wedged),
        which would not list the device in any time."""
        ends = time.monotonic() + timeout
        while (left := ends - time.monotonic()) > 0:
            if self.program.expect(PROMPT, min(left, 1)):
                return True
            if self.program.child.flag_eof or (alone and discovery_refused(self.trace)):
                return False
        return False

    def address(self):
        listed = re.search(r"\[Name\]:" + re.escape(self.name) + r"\t\[Address\]:([0-9A-F:]{17})",
                           self.program.seen.decode("utf-8", "replace"))
        return listed.group(1) if listed else None

    def type(self, address, code):
        self.started = time.monotonic()
        self.program.type(f"{address}\n{code}\n".encode())
        self.program.end_input()

    def finish(self, case_name, address, limit=150):
        code = self.program.finish(limit)
        # The moment the end was seen, on the clock of the deadlines that
        # btpair traced in this guest.
        ended = self.program.ended
        seconds = ended - self.started if address else None
        return {"case": case_name, "stdout": self.program.seen.decode("utf-8", "replace"),
                "stderr": "".join(self.program.errors), "code": code if address else None,
                "seconds": round(seconds, 2) if seconds is not None else None, "ended": ended,
                "address": address}

    def stop(self, case_name):
        self.program.kill()
        return {"case": case_name, "stdout": self.program.seen.decode("utf-8", "replace"),
                "stderr": "".join(self.program.errors), "code": None, "seconds": None, "address": None}


class Sweep:
    """When the person at the device accepts in the cases that sweep the
    answer across btpair's Pair limit, in seconds after the typing: coarse
    steps towards the limit, then steps of 10 ms about it, each case
    stepping later after a Pair that answered in time and earlier after
    one that ran out of time."""

    def __init__(self, before_limit=0.3, coarse=0.08, fine=0.01):
        # Pair's limit: the pairing's 120 s on the run's clock, less the
        # half second that btpair keeps for its own end.
        limit = 120 * float(os.environ.get("SIM_TIME_SCALE", "1")) - 0.5
        self.at, self.step, self.fine, self.last = round(limit - before_limit, 3), coarse, fine, None

    def ended(self, timed_out):
        if self.last is not None and self.last != timed_out:
            self.step = self.fine
        self.last = timed_out
        self.at = round(self.at + (-self.step if timed_out else self.step), 3)


SWEEP = Sweep()
TOLD_UNBLOCK = re.compile(r"echo 0 \| sudo tee (/sys/class/rfkill/rfkill\d+/soft)")


def trace_records(trace):
    """The records of btpair's trace so far (none before it has one); a
    last one still being written is left out."""
    if not os.path.exists(trace):
        return
    with open(trace) as records:
        for line in records:
            try:
                yield json.loads(line)
            except ValueError:
                continue


def discovery_refused(trace, rounds=3):
    """Whether btpair's last `rounds` StopDiscovery calls were all answered
    InProgress. After one, btpair comes to BlueZ as a new client and the
    next discovery runs; three in a row came only from a bluetoothd that
    could no longer discover for anyone."""
    stops = [record.get("error", "") for record in trace_records(trace) if record.get("method") == "StopDiscovery"]
    return len(stops) >= rounds and all("InProgress" in error for error in stops[-rounds:])


def pair_timed_out(trace):
    for record in trace_records(trace):
        if record.get("method") == "Pair":
            return record.get("error") == "timed out"
    return None


def unblock_as_told(result):
    """Lifts the block the way btpair's line tells, where the rfkill command
    is missing (as root: no sudo); the switch's value after it."""
    told = TOLD_UNBLOCK.search(result["stderr"])
    if told is None:
        return None
    subprocess.run(["sh", "-c", f"echo 0 | tee {told.group(1)}"], capture_output=True)
    with open(told.group(1)) as soft:
        return soft.read().strip()


def run_case(number, case, env, adapter):
    name = case.get("listed_name", os.environ["DEVICE_NAME"])
    code = case.get("code", "7315")
    if case.get("together"):
        return run_together(number, case, env, name, code, adapter)
    if case.get("bench"):
        return run_bench(number, case, env, name, code, adapter)
    pid = bluetoothd_pid()
    run = Run(number, env, name)
    when = case.get("when")
    if when == "inquiry":
        await_in_trace(run.trace, "StartDiscovery")
        act(case, adapter, pid)
        if case.get("undo_after") is not None:
            time.sleep(case["undo_after"])
            undo(case, adapter, pid)
    if not run.await_prompt(case.get("prompt_within", 60)):
        result = run.stop(case["name"])
        if when == "inquiry" and case.get("undo_after") is None:
            undo(case, adapter, pid)
        return result
    address = run.address() or "00:00:00:00:00:00"
    time.sleep(case.get("wait_at_prompt", 0))
    if when == "prompt":
        act(case, adapter, pid)
    if case.get("switch_off"):
        say(f"station.{number}.off")
        await_flag(f"device.{number}.off")
    run.type(address, code)
    answer = None
    if case.get("answer_on_flag"):
        answer_at = SWEEP.at
        answer = threading.Timer(answer_at, say, [f"station.{number}.answer"])
        answer.start()
    if when == "compare":
        run.compare.wait(30)
        act(case, adapter, pid)
    result = run.finish(case["name"], address)
    if answer is not None:
        answer.cancel()
        result["answer_seconds"] = answer_at
        result["pair_timed_out"] = pair_timed_out(run.trace)
        SWEEP.ended(bool(result["pair_timed_out"]))
    if case.get("unblock_as_told"):
        result["unblocked_as_told"] = unblock_as_told(result)
    if when in ("prompt", "compare") or (when == "inquiry" and case.get("undo_after") is None):
        undo(case, adapter, pid)
    return result


# The pairing benchmark (performance/bluez_pairing): btpair and the least
# work client in turn, each timed from the typed code to its outcome's line.
BENCH_PAIRED = {"btpair": "身份验证成功，蓝牙设备已成功配对".encode(), "least": b"paired\n"}
bench_address = None


def run_bench(number, case, env, name, code, adapter):
    global bench_address
    if case["bench"] == "btpair":
        run = Run(number, env, name)
        program = run.program
        ready = run.await_prompt(60)
        bench_address = run.address() or bench_address
        keys = f"{bench_address}\n{code}\n"
    else:
        program = Driven(["/mnt/least_work_pairing", adapter, bench_address or "00:00:00:00:00:00"], env)
        ready = program.expect(b"code: ", 60)
        keys = f"{code}\n"
    result = {"case": case["name"], "code": None, "stdout": "", "stderr": "", "seconds": None,
              "address": bench_address if ready else None}
    if ready:
        typed = time.monotonic()
        program.type(keys.encode())
        program.end_input()
        if program.expect(BENCH_PAIRED[case["bench"]], 60):
            result["to_result"] = round(time.monotonic() - typed, 4)
        result["code"] = program.finish(60)
    else:
        program.kill()
    result["stdout"] = program.seen.decode("utf-8", "replace")
    result["stderr"] = "".join(program.errors)
    return result


def run_together(number, case, env, name, code, adapter):
    """Several btpair started at the same instant for the same device, each
    typed into as soon as its prompt shows."""
    runs = [Run(f"{number}.{k}", env, name) for k in range(case["together"])]
    results = [None] * len(runs)

    def operate(k):
        run = runs[k]
        # Three btpair at once may each meet InProgress on their way.
        if not run.await_prompt(60, alone=False):
            results[k] = run.stop(case["name"])
            return
        address = run.address() or "00:00:00:00:00:00"
        run.type(address, code)
        results[k] = run.finish(case["name"], address, limit=60)

    started = time.monotonic()
    threads = [threading.Thread(target=operate, args=(k,)) for k in range(len(runs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return {"case": case["name"], "runs": results, "seconds": round(time.monotonic() - started, 2),
            "discovering": discovering(adapter), "address": next((r["address"] for r in results if r["address"]),
                                                                  None),
            "code": None, "stdout": "", "stderr": ""}


def controller_lost(case, number):
    """Whether the station's emulated controller is gone after case
    `number` though the case did not remove it; then says so to the host
    with the kernel's last lines. On a busy host the emulator (btvirt) has
    ended, once after a block was lifted and once after an inquiry, its log
    empty: that is no fault of btpair's, and no later case could run, so
    the host boots again for this case and the rest."""
    if case.get("act") == "remove_controller" or os.path.exists("/sys/class/bluetooth/hci0"):
        return False
    alive = process_pid(b"btvirt") is not None
    print(f"the station's controller is gone after case {number} (its emulator "
          f"{'still runs' if alive else 'has ended'})", flush=True)
    say("station.controller-lost", json.dumps({"case": number, "kernel": kernel_bluetooth_lines()}))
    return True


def run_until_discovering(number, case, env, bus, adapter):
    """Runs case `number`, then looks whether the station's bluetoothd can
    still discover (see discovery_wedged) after a case that blocked or
    switched off the adapter, or that never saw its prompt (such a
    bluetoothd may stay so into the next case). One that cannot is started
    anew, and a case that never saw its prompt for that reason runs once
    more on it, its traces begun anew (the device still waits in the case).
    Gives the result, the bus and the adapter; None when the station's
    controller was lost during the case."""
    for attempt in (1, 2):
        try:
            result = run_case(number, case, env, adapter)
        except TimeoutError:
            # Undoing the case waits for the adapter to come back.
            if controller_lost(case, number):
                return None
            raise
        result["paired"], result["trusted"] = \
            device_flags(bus, result["address"]) if result["address"] else (None, None)
        if case.get("act") in ("block", "station_off") or result["address"] is None:
            bus = dbus.SystemBus()
            result["bluez_wedged"] = discovery_wedged(bus, adapter)
            if result["bluez_wedged"]:
                print(f"bluetoothd could not discover after case {number}: started anew", flush=True)
                os.kill(bluetoothd_pid(), signal.SIGKILL)
                restart_bluetoothd()
                bus, adapter = power_on()
        if attempt == 2 or not (result.get("bluez_wedged") and result["address"] is None):
            return result, bus, adapter
        print(f"case {number} runs again", flush=True)
        for trace in glob.glob(f"/mnt/trace.{number}.*jsonl"):
            os.unlink(trace)


def main():
    with open("/mnt/cases.json") as cases_file:
        cases = json.load(cases_file)
    # Started with bluetoothd, before the controller and the device are up.
    bus, adapter = power_on(limit=180)
    await_flag("device.up", timeout=240)
    env = dict(os.environ, SIM_TIME_SCALE=os.environ["SIM_TIME_SCALE"],
               SIM_INQUIRY_SCALE=os.environ["SIM_INQUIRY_SCALE"])
    results = []
    for number, case in enumerate(cases):
        begun = time.monotonic()
        say(f"station.{number}.start")
        await_flag(f"device.{number}.ready")
        ran = run_until_discovering(number, case, env, bus, adapter)
        if ran is None:
            return
        result, bus, adapter = ran
        if controller_lost(case, number):
            break
        say(f"station.{number}.done")
        try:
            # After the last case nothing waits for the device (one whose
            # bluetoothd was stopped cannot clean up at all).
            if number + 1 < len(cases):
                await_flag(f"device.{number}.clean", timeout=60 if case.get("act") != "remove_controller" else 10)
        except TimeoutError:
            # The case's result stands; a device that did not clean up
            # cannot run the next one.
            print(f"the device did not clean up after case {number}", flush=True)
            result["device_unclean"] = True
        # The device has forgotten the station and dropped the link: the
        # station forgets it at once.
        if not case.get("keep_pairing"):
            bus = dbus.SystemBus()
            try:
                forget_devices(bus, adapter)
            except dbus.DBusException as e:
                # The adapter may be gone with its devices.
                print(f"forgetting the devices: {e}", flush=True)
        asked = f"/mnt/device.{number}.asked"
        result["device_asked"] = open(asked).read().splitlines() if os.path.exists(asked) else []
        result["case_seconds"] = round(time.monotonic() - begun, 1)
        results.append(result)
        say("results.json", json.dumps(results, ensure_ascii=False, indent=1))
        if result.get("device_unclean"):
            break


if __name__ == "__main__":
    main()
