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
