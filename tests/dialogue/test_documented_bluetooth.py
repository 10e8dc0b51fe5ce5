"""The Bluetooth functions of the Linux build answer as Windows documents
them: the documentation probe, from one thread and from eight at once."""

import subprocess

import pytest

import documentation_probe as probe
from support import BIN, clean_env


@pytest.mark.parametrize("mode", probe.MODES)
def test_the_documentation_probe_holds(mode):
    env = clean_env(SIM_TIME_SCALE=probe.time_scale(mode), BTSIM_SCENARIO=probe.NEIGHBOURHOOD)
    done = subprocess.run([str(BIN / "bluetooth_probe"), mode], capture_output=True, env=env, timeout=120)
    probe.assert_every_check_held(done)
