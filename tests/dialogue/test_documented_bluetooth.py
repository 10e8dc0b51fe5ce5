"""The Bluetooth functions of the Linux build answer as Windows documents
them: the documentation probe, from one thread and from eight at once."""

import subprocess
from pathlib import Path

import pytest

from support import BIN, clean_env

NEIGHBOURHOOD = Path(__file__).resolve().parents[1] / "probe" / "probe_neighbourhood.json"


@pytest.mark.parametrize("mode", ["one", "eight"])
def test_the_documentation_probe_holds(mode):
    env = clean_env(SIM_TIME_SCALE=0, BTSIM_SCENARIO=NEIGHBOURHOOD)
    done = subprocess.run([str(BIN / "bluetooth_probe"), mode], capture_output=True, env=env, timeout=120)
    said = done.stdout.decode()
    assert done.returncode == 0, said + done.stderr.decode()
    held, _, total = said.splitlines()[-1].split()[:3]
    assert held == total and int(total) > 0
