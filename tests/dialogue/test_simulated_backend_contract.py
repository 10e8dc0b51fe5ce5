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
