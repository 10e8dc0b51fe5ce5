"""The contract of the Bluetooth calls (station_check/bluetooth_contract.cpp) as
the suites run it: the neighbourhood of its rehearsal modes, and what a run
that held prints."""

import re
from pathlib import Path

NEIGHBOURHOOD = Path(__file__).resolve().parents[1] / "station_check" / "probe_neighbourhood.json"
# Every mode, each with the SIM_TIME_SCALE of its run: no waits, but for the
# run that needs an inquiry to last while other calls answer.
MODES = {"calls": "0", "threads": "0", "neighbourhood": "0", "neighbourhood-threads": "0", "inquiring": "1"}


def assert_every_check_held(done, encoding="gbk"):
    """`done`, a finished run of the contract (its console text in
    `encoding`), held every check it made, and left none out."""
    said = done.stdout.decode(encoding)
    assert done.returncode == 0, said + done.stderr.decode(encoding, "replace")
    summary = re.search(r"(\d+) of (\d+) checks held", said.splitlines()[-1])
    assert summary, said
    held, total = map(int, summary.groups())
    assert held == total and total > 0
    assert "NOTE" not in said, said
