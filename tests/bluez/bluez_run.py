"""Running btpair's BlueZ build against the mock: the environment, a whole
run, a run typed into at the address prompt, and the usual neighbourhood."""

import subprocess
import tempfile
from pathlib import Path

from btpair_text import ADDRESS_PROMPT, PAIRING_ENDS
from program_driver import Driven
from support import BIN, clean_env, first_lines, wait_for
from trace_records import pairing_clock_in, read_deadlines

BTPAIR = [str(BIN / "btpair")]
AGENT = "/org/benchrig/btpair/agent"
PHONE = "0A:0B:0C:0D:0E:0F"
HCI0 = "/org/bluez/hci0"
MANAGER = "/org/bluez"

# A fiftieth of the real waits: at most 2.4 s for Pair; the inquiry, which
# the mock does not need, a five-hundredth: 0.08 s.
TIME_SCALE = 0.02
INQUIRY_SCALE = 0.002


def env_for(address, **settings):
    return clean_env(**{"SIM_TIME_SCALE": TIME_SCALE, "SIM_INQUIRY_SCALE": INQUIRY_SCALE,
                        "DBUS_SYSTEM_BUS_ADDRESS": address, **settings})


def btpair(system_bus, stdin: str, **settings):
    done = subprocess.run(BTPAIR, input=stdin.encode(), capture_output=True,
                          env=env_for(system_bus.address, **settings), timeout=60)
    return done.stdout.decode("utf-8"), done.stderr.decode("utf-8"), done.returncode


def first_lines_and_errors(address, count, timeout=30, **settings):
    """Runs btpair until it has printed `count` lines, ends it, and returns
    those lines and all it wrote to standard error."""
    head = first_lines(BTPAIR, count, env_for(address, **settings), timeout=timeout)
    return head.texts(), head.stderr.decode()


def frozen_in_pair(bluez, address, device, **settings):
    """btpair typed into while BlueZ freezes the moment Pair of `device` is
    called, until btpair has ended."""

    def stop_bluez():
        wait_for(lambda: bluez.calls(device, "Pair"), "Pair was never called")
        bluez.pause()

    try:
        return Typed(address, f"{PHONE}\n7315\n", during=stop_bluez, **settings)
    finally:
        bluez.resume()


def one_phone(bluez, **pairing):
    adapter = bluez.add_adapter("hci0", "测试台")
    device = bluez.add_device("hci0", PHONE, "测试手机")
    if pairing:
        bluez.set_pairing(device, **pairing)
    return adapter, device


class Typed:
    """A run typed into as a person would: btpair is started, `at_prompt`
    runs once the address prompt shows, then `typed` goes in, and `during`
    runs while btpair pairs. Holds what it printed, its exit code, the
    deadlines it traced (deadlines_in; to SIM_TRACE, or a file of its own)
    and `ended`, the moment its end was seen on time.monotonic()'s clock:
    a test holds the program to a deadline it set itself."""

    def __init__(self, address, typed, at_prompt=lambda: None, during=lambda: None, timeout=60, **settings):
        own_trace = "SIM_TRACE" not in settings
        if own_trace:
            with tempfile.NamedTemporaryFile(suffix=".jsonl", delete=False) as trace:
                settings["SIM_TRACE"] = trace.name
        program = Driven(BTPAIR, env_for(address, **settings), timeout=timeout)
        assert program.expect(ADDRESS_PROMPT.encode()), f"no address prompt: {program.seen!r}"
        at_prompt()
        program.type(typed.encode())
        program.end_input()
        during()
        self.code = program.finish(timeout)
        self.ended = program.ended
        self.out = program.seen.decode()
        self.err = program.stderr.decode()
        self.deadlines = read_deadlines(Path(settings["SIM_TRACE"]))
        if own_trace:
            Path(settings["SIM_TRACE"]).unlink(missing_ok=True)
        self.clock = pairing_clock_in(self.deadlines) if PAIRING_ENDS in self.deadlines else None

    def deadline(self, bounds):
        """The one deadline the run traced for `bounds`."""
        [record] = self.deadlines[bounds]
        return record
