"""The Bluetooth calls of the Linux build over the simulated backend hold the
contract of the Windows calls, in every mode of the contract."""

import subprocess

import pytest

import bluetooth_contract_run as contract
from support import BIN, clean_env


@pytest.mark.parametrize("mode", contract.MODES)
def test_the_simulated_backend_holds_the_contract(mode):
    env = clean_env(SIM_TIME_SCALE=contract.MODES[mode], BTSIM_SCENARIO=contract.NEIGHBOURHOOD)
    done = subprocess.run([str(BIN / "bluetooth_contract"), mode], capture_output=True, env=env, timeout=120)
    contract.assert_every_check_held(done)


# (mode, its settings, what the one line names)
MEANINGLESS = [
    ("neighbourhood", {"SIM_TIME_SCALE": "0"}, "BTSIM_SCENARIO"),
    ("neighbourhood-threads", {"SIM_TIME_SCALE": "0"}, "BTSIM_SCENARIO"),
    ("inquiring", {"SIM_TIME_SCALE": "1"}, "BTSIM_SCENARIO"),
    ("inquiring", {"SIM_TIME_SCALE": "0", "BTSIM_SCENARIO": contract.NEIGHBOURHOOD}, "SIM_TIME_SCALE"),
    ("inquiring", {"SIM_INQUIRY_SCALE": "0", "BTSIM_SCENARIO": contract.NEIGHBOURHOOD}, "SIM_INQUIRY_SCALE"),
]


@pytest.mark.parametrize("mode,settings,named", MEANINGLESS)
def test_settings_that_leave_a_mode_nothing_to_check_are_said_as_settings(mode, settings, named):
    done = subprocess.run([str(BIN / "bluetooth_contract"), mode], capture_output=True, env=clean_env(**settings),
                          timeout=120)
    [line] = done.stdout.decode("gbk").splitlines()
    assert done.returncode == 4, line
    assert named in line and "FAIL" not in line and "不符" not in line, line


@pytest.mark.parametrize("mode", [*contract.MODES, "threads 5"])
def test_every_mode_takes_help(mode):
    done = subprocess.run([str(BIN / "bluetooth_contract"), *mode.split(), "--help"], capture_output=True,
                          env=clean_env(), timeout=30)
    assert done.returncode == 0 and "用法：bluetooth_contract".encode("gbk") in done.stdout, done
