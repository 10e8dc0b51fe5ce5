"""The BlueZ backend holds the contract of the Windows Bluetooth calls, on
the mock: a radio with a phone nearby and a headset paired before."""

import subprocess

import pytest

import bluetooth_contract_run as contract
from bluez_run import env_for, one_phone
from support import BIN

HEADSET = "0A:0B:0C:0D:0E:10"


@pytest.mark.parametrize("mode", [["calls"], ["threads", "3"]], ids=["calls", "threads"])
def test_the_bluez_backend_holds_the_contract(bluez, system_bus, mode):
    one_phone(bluez)
    bluez.add_device("hci0", HEADSET, "旧耳机")
    bluez.mark_paired("hci0", HEADSET)
    done = subprocess.run([str(BIN / "bluetooth_contract"), *mode], capture_output=True,
                          env=env_for(system_bus.address), timeout=120)
    contract.assert_every_check_held(done, "utf-8")


def test_the_backend_says_its_lines_in_the_name_of_the_program_that_runs(bluez, system_bus):
    """The backend's lines begin with the running program's name, as the
    settings' lines do: here the contract's, not btpair's."""
    one_phone(bluez)
    bluez.add_adapter("hci1", "Spare", powered=False)
    done = subprocess.run([str(BIN / "bluetooth_contract"), "calls"], capture_output=True,
                          env=env_for(system_bus.address), timeout=120)
    err = done.stderr.decode("utf-8")
    assert "bluetooth_contract: 蓝牙适配器 hci1（“Spare”）已关闭" in err and "btpair" not in err, err
