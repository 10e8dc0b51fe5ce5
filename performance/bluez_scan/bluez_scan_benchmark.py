"""The BlueZ build's costs, each against its yardstick, side by side in one
run (alternating, several rounds, medians), against the tests' mock BlueZ on
a private system bus:

  listing     btpair's listing of N devices (an inquiry of no length, no
              input: it lists and ends) against minimal_bluez_scan (one
              GetManagedObjects and the same lines)            goal 1.2
  adapters    btpair with 8 adapters of 1,000 devices each against 1 adapter
              of 8,000, wall and processor time                goal 1.15
  odd name    a listing of 2,000 devices, one of whose names holds U+FFFF
              (which sd-bus refuses), against the same without  goal 1.3
  start-up    btpair --version against sdbus_start, a program that only
              loads sdbus-c++, both printing to /dev/null, 400
              alternations (a run takes two milliseconds)       goal 1.1

Each comparison checks that both sides listed what they should."""

import contextlib
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "tests" / "bluez"), str(ROOT / "tests"), str(ROOT / "performance")]

from benchmark_words import Progress, Words, count  # noqa: E402
from mock_bluez import MockBluez, SystemBus  # noqa: E402


def run_timed(argv, env, capture=True):
    """Wall and processor time of one run, and what it printed when
    `capture` (into a temporary file made before the clock starts; without
    it the output goes to /dev/null, so that a run of milliseconds is not
    timed with a file system's writes)."""
    with tempfile.TemporaryFile() if capture else open(os.devnull, "wb") as out:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL, env=env)
        _, _, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        if not capture:
            return elapsed, usage.ru_utime + usage.ru_stime, ""
        out.seek(0)
        return elapsed, usage.ru_utime + usage.ru_stime, out.read().decode("utf-8", "replace")


def device_lines(text):
    return [line for line in text.splitlines() if "[Address]:" in line]


def address(adapter, i):
    return f"A4:{adapter:02X}:{i >> 16 & 255:02X}:{i >> 8 & 255:02X}:{i & 255:02X}:00"


def neighbourhood(bluez, adapters, per_adapter, odd_at=None):
    for a in range(adapters):
        name = f"hci{a}"
        bluez.add_adapter(name, f"Bench {a}")
        for i in range(per_adapter):
            odd = odd_at is not None and a == 0 and i == odd_at
            bluez.add_device(name, address(a, i), f"Phone {i}\uffff" if odd else f"Phone {i}")


class Side:
    """One side of a comparison: its runs, its medians."""

    def __init__(self, argv, capture=True):
        self.argv, self.capture, self.wall, self.cpu, self.out = argv, capture, [], [], ""

    def run(self, env):
        wall, cpu, self.out = run_timed(self.argv, env, self.capture)
        self.wall.append(wall)
        self.cpu.append(cpu)


PROGRESS = Progress()


def compare(rounds, sides_with_envs, what):
    for done in range(rounds):
        PROGRESS.say(f"{what}: round {done + 1} of {rounds}")
        for side, env in sides_with_envs:
            side.run(env)


def ratio(a, b, what="wall"):
    return statistics.median(getattr(a, what)) / statistics.median(getattr(b, what))


def seconds(side, what="wall"):
    return f"{statistics.median(getattr(side, what)):.4f} s"


class Report:
    """The figures, each with its goal, and whether a side listed wrong."""

    def __init__(self):
        self.failed = self.outside = False

    def expect(self, held, what):
        if not held:
            print(what, file=sys.stderr)
            self.failed = True

    def figure(self, text, value, goal):
        self.outside |= value > goal
        print(f"{text}, ratio {value:.2f} (goal {goal}: {'inside' if value <= goal else 'OUTSIDE'})")


def main() -> int:
    parser = Words(__doc__)
    parser.add_argument("--devices", type=count, default=5000, help="devices of the listing figure (5,000)")
    parser.add_argument("--rounds", type=count, default=7, help="rounds of each figure (7)")
    parser.add_argument("--start-rounds", type=count, default=400,
                        help="alternations of the start-up figure (400: a run takes milliseconds, and its spread is "
                             "wide)")
    args = parser.parse_args()
    if args.arguments_only:
        return 0
    btpair = [str(args.bin / "btpair")]
    report = Report()
    with tempfile.TemporaryDirectory() as folder:
        bus = SystemBus(Path(folder))
        base = {k: v for k, v in os.environ.items() if not k.startswith(("SIM_", "BTSIM_"))}
        env = dict(base, DBUS_SYSTEM_BUS_ADDRESS=bus.address, SIM_TIME_SCALE="0.02", SIM_INQUIRY_SCALE="0")

        @contextlib.contextmanager
        def mocked(adapters, per_adapter, odd_at=None):
            mock = MockBluez()
            try:
                neighbourhood(mock, adapters, per_adapter, odd_at)
                yield mock
            finally:
                mock.stop()

        try:
            # The listing against one snapshot.
            ours, least = Side(btpair), Side([str(args.bin / "minimal_bluez_scan")])
            with mocked(1, args.devices):
                compare(args.rounds, [(ours, env), (least, env)], "listing")
            report.expect(device_lines(ours.out) == device_lines(least.out) and device_lines(ours.out),
                          "listing: btpair and the snapshot listed different devices")
            report.figure(f"listing of {args.devices}: btpair {seconds(ours)}, one snapshot {seconds(least)}",
                          ratio(ours, least), 1.2)

            def on_mocks(count, *shapes):
                """A side for each neighbourhood shape, each run on a mock of
                its own, alternating; each must list `count` devices."""
                sides = [Side(btpair) for _ in shapes]
                for done in range(args.rounds):
                    PROGRESS.say(f"{count} devices: round {done + 1} of {args.rounds}")
                    for side, shape in zip(sides, shapes):
                        with mocked(*shape):
                            side.run(env)
                report.expect(all(len(device_lines(side.out)) == count for side in sides),
                              f"{shapes}: a listing lacks devices")
                return sides

            # Eight adapters against one of as many devices.
            eight, one = on_mocks(8000, (8, 1000), (1, 8000))
            report.figure(f"8 adapters x 1,000 against 1 x 8,000: wall {seconds(eight)} against {seconds(one)}",
                          ratio(eight, one), 1.15)
            report.figure(f"  processor {seconds(eight, 'cpu')} against {seconds(one, 'cpu')}",
                          ratio(eight, one, "cpu"), 1.15)

            # A name that sd-bus refuses, last in the listing (its dearest place).
            odd, plain = on_mocks(2000, (1, 2000, 1999), (1, 2000))
            report.figure(f"2,000 devices, one name with U+FFFF: {seconds(odd)} against {seconds(plain)}",
                          ratio(odd, plain), 1.3)

            # The start-up: --version against a program that only loads sd-bus.
            # Both print to /dev/null while timed; what --version says is
            # checked on a run of its own.
            said = run_timed(btpair + ["--version"], env)[2]
            report.expect(said.startswith("btpair ") and said.count("\n") == 1,
                          f"start-up: btpair --version said {said!r}")
            version = Side(btpair + ["--version"], capture=False)
            start = Side([str(args.bin / "sdbus_start")], capture=False)
            compare(args.start_rounds, [(version, env), (start, env)], "start-up")
            report.figure(f"start-up: btpair --version {seconds(version)}, sdbus_start {seconds(start)}",
                          ratio(version, start), 1.1)
        finally:
            bus.stop()
    if report.outside:
        print("a figure is outside its goal")
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
