"""The documentation probe (probe/bluetooth_probe.cpp) as the suites run it:
its neighbourhood, and what a run that held prints."""

from pathlib import Path

NEIGHBOURHOOD = Path(__file__).resolve().parent / "probe" / "probe_neighbourhood.json"
MODES = ["one", "eight", "inquiring"]


def time_scale(mode):
    """The SIM_TIME_SCALE of a run of `mode`: no waits, but for the run
    that needs an inquiry to last while other calls answer."""
    return "1" if mode == "inquiring" else "0"


def assert_every_check_held(done):
    """`done`, a finished run of the probe, held every check it made."""
    said = done.stdout.decode()
    assert done.returncode == 0, said + done.stderr.decode()
    held, _, total = said.splitlines()[-1].split()[:3]
    assert held == total and int(total) > 0
