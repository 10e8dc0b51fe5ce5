"""The BlueZ build's scan, against the least a listing of BlueZ's devices
needs (minimal_bluez_scan: one GetManagedObjects).

Starts a private system bus and the tests' mock BlueZ with one adapter and
N devices, runs btpair (inquiry of no length, no input: it lists and ends)
and minimal_bluez_scan side by side, alternating, several rounds, checks
that both list the same device lines, and prints the median wall time of
each and their ratio, for each count of devices."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "tests" / "bluez"), str(ROOT / "tests")]

from mock_bluez import MockBluez, SystemBus  # noqa: E402

GOAL = 1.2


def timed(argv, env):
    start = time.perf_counter()
    done = subprocess.run(argv, input=b"", capture_output=True, env=env, timeout=300)
    return time.perf_counter() - start, done.stdout.decode("utf-8", "replace")


def device_lines(text):
    return [line for line in text.splitlines() if "[Address]:" in line]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", type=Path, required=True, help="folder with btpair and minimal_bluez_scan")
    parser.add_argument("--devices", type=int, nargs="+", default=[1000, 5000])
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        bus = SystemBus(Path(folder))
        try:
            for count in args.devices:
                bluez = MockBluez()
                try:
                    bluez.add_adapter("hci0", "Bench")
                    for i in range(count):
                        bluez.add_device("hci0", f"A4:50:{i >> 16 & 255:02X}:{i >> 8 & 255:02X}:{i & 255:02X}:00",
                                         f"Phone {i}")
                    env = {k: v for k, v in os.environ.items() if not k.startswith(("SIM_", "BTSIM_"))}
                    env.update({"DBUS_SYSTEM_BUS_ADDRESS": bus.address, "SIM_TIME_SCALE": "0.02",
                                "SIM_INQUIRY_SCALE": "0"})
                    ours, least = [], []
                    for _ in range(args.rounds):
                        seconds, printed = timed([str(args.bin / "btpair")], env)
                        ours.append(seconds)
                        seconds, listed = timed([str(args.bin / "minimal_bluez_scan")], env)
                        least.append(seconds)
                    if device_lines(printed) != device_lines(listed):
                        print(f"{count} devices: the two listings differ", file=sys.stderr)
                        failed = True
                    ratio = statistics.median(ours) / statistics.median(least)
                    print(f"{count} devices: btpair {statistics.median(ours):.3f} s, one snapshot "
                          f"{statistics.median(least):.3f} s, ratio {ratio:.2f} (goal {GOAL})")
                finally:
                    bluez.stop()
        finally:
            bus.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
