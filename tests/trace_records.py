"""The call trace that the programs write (SIM_TRACE): its records, and the
deadlines that the programs' waits ended on, which a test holds a program
to."""

import json
import re
from pathlib import Path

from btpair_text import CLEANUP_ENDS, PAIR_ENDS, PAIRING_ENDS

ROOT = Path(__file__).resolve().parents[1]
# The trace records of the programs' own kinds, as the sources name them.
DEADLINE_RECORD = re.search(r'DEADLINE_RECORD = "(\w+)"', (ROOT / "platform" / "clock" / "deadline.h").read_text())[1]
BLUEZ_RECORD = re.search(r'BLUEZ_RECORD = "(\w+)"', (ROOT / "platform" / "bluez" / "bluez_bus.h").read_text())[1]


def read_trace(path: Path, deadlines=False) -> list:
    """The platform calls that a program traced to `path`; with `deadlines`,
    the deadlines that its waits ended on instead (read_deadlines)."""
    if not path.is_file():
        return []
    records = [json.loads(line) for line in path.read_text(encoding="utf-8").splitlines()]
    return [r for r in records if (r["call"] == DEADLINE_RECORD) == deadlines]


def deadlines_in(records: list) -> dict:
    """Each deadline among trace `records`, by what it bounds: the list of
    its records ("seconds": its length, "until": the moment it passes on
    time.monotonic()'s clock, on Linux), in the order made."""
    found = {}
    for record in records:
        if record["call"] == DEADLINE_RECORD:
            found.setdefault(record["bounds"], []).append(record)
    return found


def read_deadlines(path: Path) -> dict:
    """deadlines_in() of the trace at `path`."""
    return deadlines_in(read_trace(path, deadlines=True))


def pairing_clock_in(deadlines: dict) -> dict:
    """The BlueZ build's pairing deadlines among `deadlines` (deadlines_in):
    "end", the pairing's promised end, the program's own included; "pair",
    the end of its setup and Pair; "cleanup", of cancelling and
    unregistering."""
    [end], [pair], [cleanup] = (deadlines[bounds] for bounds in (PAIRING_ENDS, PAIR_ENDS, CLEANUP_ENDS))
    return {"end": end, "pair": pair, "cleanup": cleanup}
