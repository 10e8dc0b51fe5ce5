"""btpair's BlueZ build on the real stack: two QEMU guests on the kernel's
Bluetooth stack, each with its own bluetoothd, sharing one simulated air
(BlueZ's btvirt). The station (guest A) runs btpair as an operator would;
the device (guest B) answers as its person would, with the IO capability of
a phone, a computer, a headset or a keyboard. All cases run in one boot."""

import json
import os
import shutil
from pathlib import Path

import pytest

from btpair_text import FAILED, PAIRED
from realstack import run_cases

BIN = Path(os.environ.get("BENCHRIG_BIN", Path(__file__).resolve().parents[2] / "build" / "bluez" / "bin"))
BUILD = Path(os.environ.get("BENCHRIG_BUILD_DIR", BIN.parent))
NAME = "测试手机"
# BlueZ forgets a device found but not paired this long after it was found;
# the late operator types after that.
TEMPORARY_TIMEOUT = 8

# Groups of cases that run in one boot, in order (the paired phone is the
# already paired device of the next case).
GROUPS = [
    [{"name": "phone", "capability": "DisplayYesNo", "code": "1234", "keep_pairing": True},
     {"name": "already paired", "capability": "DisplayYesNo", "code": "1234"}],
    [{"name": "computer", "capability": "KeyboardDisplay", "code": "0000"}],
    [{"name": "headset", "capability": "NoInputNoOutput", "code": "7315"}],
    [{"name": "keyboard", "capability": "KeyboardOnly", "code": "1"}],
    [{"name": "late operator", "capability": "DisplayYesNo", "code": "1234", "wait_at_prompt": TEMPORARY_TIMEOUT + 2}],
    [{"name": "switched off", "capability": "DisplayYesNo", "code": "1234", "switch_off": True}],
]
CASES = [case for group in GROUPS for case in group]
# BlueZ's emulator now and then stalls a Simple Pairing after both sides
# confirmed (btmon: both send User Confirmation Request Reply, no Simple
# Pairing Complete follows, and the emulator's link stays wedged): the
# groups hit by that run again in a fresh boot, up to this many boots; a
# case that stalled in every boot is skipped with the emulator named, not
# passed.
BOOTS = 4
STALLED = "did not end in the time given to a pairing"


@pytest.fixture(scope="module")
def results(tmp_path_factory):
    for tool in ("qemu-system-x86_64", "btvirt", "btattach", "socat", "busybox"):
        assert shutil.which(tool), f"{tool} is missing: scripts/install-deps.sh bluez installs it"
    # A pairing gets 12 s and each call 1 s; an inquiry lasts 3.84 s.
    settings = {"SIM_TIME_SCALE": 0.1, "SIM_INQUIRY_SCALE": 0.1, "DEVICE_NAME": NAME,
                "TEMPORARY_TIMEOUT": TEMPORARY_TIMEOUT}
    by_name = {}
    groups = GROUPS
    for boot in range(BOOTS):
        shared = tmp_path_factory.mktemp("realstack")
        cases = [case for group in groups for case in group]
        found = run_cases(BUILD / "realstack-cache", shared, BIN / "btpair", cases, settings, timeout=240)
        for number, result in enumerate(found):
            trace = shared / f"trace.{number}.jsonl"
            result["trace"] = [json.loads(line) for line in trace.read_text().splitlines()] if trace.exists() else []
            result["boot"] = boot + 1
            by_name[result["case"]] = result
        groups = [group for group in groups
                  if any(case["name"] not in by_name or STALLED in by_name[case["name"]]["stderr"] for case in group)]
        if not groups:
            break
    report = "\n".join(f"{r['case']}: exit {r['code']} in {r['seconds']} s (boot {r['boot']}); device asked "
                       f"{r['device_asked']}; stderr {r['stderr']!r}" for r in by_name.values())
    print(report)
    (BUILD / "realstack-report.txt").write_text(report + "\n")
    return by_name, shared


def result_of(results, name):
    by_name, shared = results
    assert name in by_name, f"the case {name} did not run: see {shared}/station.log and {shared}/*.console"
    if STALLED in by_name[name]["stderr"]:
        pytest.skip(f"BlueZ's emulator stalled the Simple Pairing of {name} in each of {BOOTS} boots")
    return by_name[name]


def ends_with(result, outcome):
    return result["stdout"].endswith(f"您输入的配对码为: {result_code(result)}\n{outcome}\n")


def result_code(result):
    return next(case["code"] for case in CASES if case["name"] == result["case"])


@pytest.mark.parametrize("name", ["phone", "computer", "headset", "keyboard"])
def test_a_device_whose_person_accepts_pairs_whatever_was_typed(results, name):
    result = result_of(results, name)
    assert ends_with(result, PAIRED), result
    assert result["code"] == 0
    # Paired, the device is trusted, as one paired on Windows reconnects
    # without asking.
    assert result["trusted"] is True, result
    # The station compares nothing itself: it shows the number, and the
    # person at the device compares. A headset has no display: its pairing
    # may need no number at all (Just Works), or the station shows one that
    # nobody has to compare.
    shown = result["stderr"].splitlines()
    if name == "headset":
        assert result["device_asked"] == [] and len(shown) <= 1
    else:
        assert result["device_asked"] == ["RequestConfirmation 000000"]
        assert len(shown) == 1
    assert all("the device should show 000000" in line for line in shown)


def test_a_paired_device_is_told_so(results):
    result = result_of(results, "already paired")
    assert ends_with(result, "没有更多的设备可以配对"), result
    assert result["code"] == FAILED
    assert "org.bluez.Error.AlreadyExists" in result["stderr"]


def test_an_operator_slower_than_bluez_still_pairs(results):
    result = result_of(results, "late operator")
    assert ends_with(result, PAIRED), result
    assert result["code"] == 0
    # BlueZ had forgotten the device: a second discovery found it again.
    starts = [r for r in result["trace"] if r.get("method") == "StartDiscovery"]
    assert len(starts) == 2


def test_a_device_switched_off_after_the_listing_is_not_connected(results):
    result = result_of(results, "switched off")
    assert ends_with(result, "蓝牙设备未连接"), result
    assert result["code"] == FAILED
    [line] = result["stderr"].splitlines()
    assert "ConnectionAttemptFailed" in line
