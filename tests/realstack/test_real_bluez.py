"""btpair's BlueZ build on the real stack: pairs of QEMU guests on the kernel's
Bluetooth stack, each with its own bluetoothd, a pair sharing one simulated air
(BlueZ's btvirt). The station (guest A) runs btpair as an operator would;
the device (guest B) answers as its person would, with the IO capability of
a phone, a computer, a headset or a keyboard. The cases run on two releases
of BlueZ, the host's and Debian 13's, in boots side by side, the guests of
each linked by a virtio console."""

import json
import os
import re
import shutil
import struct
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from btpair_text import FAILED, NO_MORE_ITEMS, NOT_CONNECTED, PAIRED, PAIRING_ENDS, TIMED_OUT, WRONG_CODE
from bluez_release import release_version
from realstack import prepare, run_cases
from trace_records import deadlines_in, pairing_clock_in

BIN = Path(os.environ.get("BENCHRIG_BIN", Path(__file__).resolve().parents[2] / "build" / "bluez" / "bin"))
BUILD = Path(os.environ.get("BENCHRIG_BUILD_DIR", BIN.parent))
NAME = "测试手机"
# The guests' kernel and initramfs, kept for the machine as apt keeps its
# packages: a new clone or build folder does not fetch them again.
CACHE = Path(os.environ.get("BENCHRIG_REALSTACK_CACHE", "/var/cache/benchrig-realstack"))
# BlueZ forgets a device found but not paired this long after it was found;
# the late operator types after that.
TEMPORARY_TIMEOUT = 4

# The cases run in boots side by side, each of a station and a device of
# its own; in each boot in order (the paired phone is the already paired
# device of the next case). Most of a case is waiting, which the boots
# share. "act" is what happens to the station's BlueZ, "when": at the
# prompt, once the inquiry runs, or once the device is asked to compare; it
# is undone when the case has ended, or "undo_after" so many seconds.
CASES_OF_A_RELEASE = [
    [
        {"name": "phone", "capability": "DisplayYesNo", "code": "1234", "keep_pairing": True},
        {"name": "already paired", "capability": "DisplayYesNo", "code": "1234"},
        {"name": "computer", "capability": "KeyboardDisplay", "code": "0000"},
        {"name": "headset", "capability": "NoInputNoOutput", "code": "7315"},
        {"name": "keyboard", "capability": "KeyboardOnly", "code": "1"},
        {"name": "late operator", "capability": "DisplayYesNo", "code": "1234",
         "wait_at_prompt": TEMPORARY_TIMEOUT + 2},
        {"name": "switched off", "capability": "DisplayYesNo", "code": "1234", "switch_off": True},
        {"name": "noncharacter name", "capability": "DisplayYesNo", "alias": "测试\uffff手机",
         "listed_name": "测试?手机"},
        {"name": "killed in Pair", "capability": "DisplayYesNo", "act": "kill", "when": "compare"},
        {"name": "frozen in Pair", "capability": "DisplayYesNo", "act": "freeze", "when": "compare"},
        {"name": "killed in the inquiry", "capability": "DisplayYesNo", "act": "kill", "when": "inquiry",
         "undo_after": 1},
        {"name": "three at once", "capability": "DisplayYesNo", "together": 3},
        # Legacy pairing: the typed code is the PIN that the station's
        # controller is given; the device's PIN is 1234.
        {"name": "legacy PIN typed right", "capability": "DisplayYesNo", "legacy_pin": True, "pin": "1234",
         "code": "1234"},
        {"name": "legacy PIN typed wrong", "capability": "DisplayYesNo", "legacy_pin": True, "pin": "1234",
         "code": "9999"},
        # Last: the station has no controller after it.
        {"name": "controller removed in Pair", "capability": "DisplayYesNo", "act": "remove_controller",
         "when": "compare"},
    ],
    [
        # A block lifted before the inquiry ends is told as a block, also by
        # 5.66, which signals Powered without PowerState. First in its boot:
        # after the other blocks and switch-offs, the emulated link between
        # the guests did not always come through it.
        {"name": "blocked for 1 s of the inquiry", "capability": "DisplayYesNo", "act": "block",
         "when": "inquiry", "undo_after": 1},
        {"name": "station off at the prompt", "capability": "DisplayYesNo", "act": "station_off", "when": "prompt"},
        {"name": "station off in the inquiry", "capability": "DisplayYesNo", "act": "station_off",
         "when": "inquiry", "prompt_within": 8},
        {"name": "station off for 1 s of the inquiry", "capability": "DisplayYesNo", "act": "station_off",
         "when": "inquiry", "undo_after": 1},
        {"name": "station off for 6 s from the inquiry", "capability": "DisplayYesNo", "act": "station_off",
         "when": "inquiry", "undo_after": 6},
        {"name": "blocked for 6 s from the inquiry", "capability": "DisplayYesNo", "act": "block",
         "when": "inquiry", "undo_after": 6},
        {"name": "frozen in the inquiry", "capability": "DisplayYesNo", "act": "freeze", "when": "inquiry",
         "undo_after": 3},
        # The guests have no rfkill command: the block is lifted as the
        # line tells, through the kernel's switch.
        {"name": "blocked at the prompt", "capability": "DisplayYesNo", "act": "block", "when": "prompt",
         "unblock_as_told": True},
        {"name": "blocked in Pair", "capability": "DisplayYesNo", "act": "block", "when": "compare"},
        # The device's bluetoothd stops once the link key is made: the
        # station's search of its services is never answered.
        {"name": "bonded, services never answered", "capability": "DisplayYesNo", "freeze_at_link_key": True},
    ],
]
# The person at the device accepts at a moment that the station's operator
# steps across btpair's Pair limit, case after case (guest/station_operator.py).
SWEEP_CASES = [{"name": f"answer {k + 1} across the limit", "capability": "DisplayYesNo", "answer_on_flag": True}
               for k in range(10)]
OTHER_RELEASE = "trixie"
# Each boot: its label, the Debian release of the station's and the device's
# BlueZ (None: the host's), and its cases.
BOOTS = [(release, {"station": suite, "device": suite}, cases)
         for release, suite in (("host", None), (OTHER_RELEASE, OTHER_RELEASE))
         for cases in CASES_OF_A_RELEASE]
BOOTS += [("sweep host", {"station": None, "device": None}, SWEEP_CASES),
          (f"sweep {OTHER_RELEASE} station", {"station": OTHER_RELEASE, "device": None}, SWEEP_CASES)]
RELEASES = ["host", OTHER_RELEASE]
CASES = [case for cases in CASES_OF_A_RELEASE for case in cases] + SWEEP_CASES
ADAPTER_OFF = "蓝牙适配器 hci0（"


@pytest.fixture(scope="module")
def results(tmp_path_factory):
    for tool in ("qemu-system-x86_64", "btvirt", "btattach", "socat", "busybox", "patchelf"):
        assert shutil.which(tool), f"{tool} is missing: scripts/install-deps.sh bluez installs it"
    # A pairing gets 12 s and each call 2 s; an inquiry lasts 1.92 s.
    settings = {"SIM_TIME_SCALE": 0.1, "SIM_INQUIRY_SCALE": 0.05, "DEVICE_NAME": NAME,
                "TEMPORARY_TIMEOUT": TEMPORARY_TIMEOUT}
    # The sweeps wait on the Pair limit in every case: on a clock of half
    # that scale (a pairing of 6 s, its Pair limit 5.5 s) they cross it in
    # half the time.
    sweep_settings = dict(settings, SIM_TIME_SCALE=0.05)
    shared = tmp_path_factory.mktemp("realstack")
    trees = prepare(CACHE, [OTHER_RELEASE])
    versions = {None: release_version(None), **{suite: release_version(tree) for suite, tree in trees.items()}}
    started = time.monotonic()

    def run_boot(folder, release, suites, cases):
        """The results of `cases` in one boot in `folder`, each with its trace."""
        found = run_cases(CACHE, folder, BIN / "btpair", cases, sweep_settings if cases is SWEEP_CASES else settings,
                          timeout=480,
                          bluez={role: trees.get(suite) for role, suite in suites.items()})

        def records(trace):
            return [json.loads(line) for line in trace.read_text().splitlines()] if trace.exists() else []

        for case, result in enumerate(found):
            result["trace"] = records(folder / f"trace.{case}.jsonl")
            for k, run in enumerate(result.get("runs") or []):
                if run is not None:
                    run["trace"] = records(folder / f"trace.{case}.{k}.jsonl")
        for role in ("station", "device"):
            failed = folder / f"{role}.bluez-failed"
            if failed.exists():
                pytest.fail(f"{folder.name} ({release}): {failed.read_text().strip()}", pytrace=False)
        return found, station_pin_replies(folder / "station.btsnoop")

    def boot(number):
        release, suites, cases = BOOTS[number]
        folder = shared / f"boot{number}"
        found, pins = run_boot(folder, release, suites, cases)
        # A station whose emulated controller was lost (guest/station_operator.py)
        # runs the case that lost it and the rest in a boot of their own, once.
        lost = folder / "station.controller-lost"
        again = None
        if lost.exists():
            said_lost = json.loads(lost.read_text())
            first = said_lost["case"]
            again = f"boot {number} ({release}) lost its controller in case {cases[first]['name']}: " \
                    f"booted again for it and the rest (kernel: {said_lost['kernel'][-3:]})"
            more, more_pins = run_boot(shared / f"boot{number}.again", release, suites, cases[first:])
            found, pins = found[:first] + more, pins + more_pins
        # What each guest's bluetoothd says it is, and what it was to be.
        said = {role: guest_bluez(folder, role) for role in ("station", "device")}
        meant = {role: versions[suite] for role, suite in suites.items()}
        bluez = f"station BlueZ {said['station']}, device BlueZ {said['device']}"
        for result in found:
            result["pins"] = pins
            result["release"] = release
            result["bluez"] = bluez
        ran[number] = (said, meant)
        booted = folder / "device.up"
        took = f"{booted.stat().st_mtime - (folder / 'cases.json').stat().st_mtime:.1f} s" if booted.exists() else "no"
        return found, took, again

    ran = {}
    with ThreadPoolExecutor(len(BOOTS)) as pool:
        boots = list(pool.map(boot, range(len(BOOTS))))
    by_name = {(result["release"], result["case"]): result for found, _, _ in boots for result in found}
    report = "\n".join(
        f"[{r['bluez']}] {r['case']} ({r.get('case_seconds')} s): exit {r['code']} in {r['seconds']} s; "
        f"device asked {r['device_asked']}; paired {r['paired']}; "
        + (f"answered at {r['answer_seconds']} s, Pair {'timed out' if r['pair_timed_out'] else 'answered'}; "
           if "answer_seconds" in r else "")
        + f"stderr {r['stderr']!r}" + (f"; runs {[(x['code'], x['seconds']) for x in r['runs']]}" if "runs" in r else "")
        for r in by_name.values())
    report += "".join(f"\n{again}" for _, _, again in boots if again)
    report += (f"\n{len(BOOTS)} boots side by side ({', '.join(took for _, took, _ in boots)} to boot), "
               f"{time.monotonic() - started:.1f} s all told")
    print(report)
    (BUILD / "realstack-report.txt").write_text(report + "\n")
    return by_name, shared, ran


def guest_bluez(folder: Path, role: str) -> str:
    """The version that the guest's bluetoothd gave from inside it."""
    said = folder / f"{role}.bluez-version"
    return said.read_text().strip() if said.exists() else "unknown (the guest did not say)"


def test_each_guest_ran_the_bluez_of_its_release(results):
    _, _, ran = results
    for number, (said, meant) in sorted(ran.items()):
        assert said == meant, f"boot {number} ({BOOTS[number][0]}): BlueZ said {said}, was to be {meant}"


@pytest.fixture(params=RELEASES)
def release(request):
    return request.param


PIN_CODE_REQUEST_REPLY = 0x040D
PIN_CODE_REQUEST_NEGATIVE_REPLY = 0x040E


def station_pin_replies(capture: Path) -> list:
    """The PIN codes that the station's host gave its controller (PIN Code
    Request Reply commands, and None for each negative reply), in order,
    from the station's btmon capture (btsnoop, monitor format)."""
    if not capture.exists():
        return []
    data = capture.read_bytes()
    pins = []
    at = 16  # "btsnoop\0", version, data link type
    while at + 24 <= len(data):
        _, included, flags, _, _ = struct.unpack_from(">IIIIq", data, at)
        packet = data[at + 24:at + 24 + included]
        at += 24 + included
        # The monitor's opcode 2: a command from the host to a controller.
        if flags & 0xFFFF != 2 or len(packet) < 3:
            continue
        opcode = int.from_bytes(packet[0:2], "little")
        if opcode == PIN_CODE_REQUEST_REPLY and len(packet) >= 3 + 7:
            length = packet[3 + 6]
            pins.append(packet[3 + 7:3 + 7 + length].decode("ascii", "replace"))
        elif opcode == PIN_CODE_REQUEST_NEGATIVE_REPLY:
            pins.append(None)
    return pins


def result_of(results, release, name):
    by_name, shared, _ = results
    assert (release, name) in by_name, \
        f"the case {name} on {release} did not run: see {shared}/boot*/station.log and */*.console"
    result = by_name[(release, name)]
    # What btpair does against a bluetoothd that can no longer discover is
    # not what the case is about.
    if result.get("bluez_wedged") and result.get("code") is None:
        pytest.skip(f"{name} on {release}: the station's {result['bluez'].split(',')[0]} could no longer discover "
                    f"after its adapter was blocked or switched off (no StopDiscovery answered but InProgress); "
                    f"the next case got a new bluetoothd")
    return result


def ends_with(result, outcome):
    return result["stdout"].endswith(f"您输入的配对码为: {result_code(result)}\n{outcome}\n")


def result_code(result):
    return next(case.get("code", "7315") for case in CASES if case["name"] == result["case"])


@pytest.mark.parametrize("name", ["phone", "computer", "headset", "keyboard"])
def test_a_device_whose_person_accepts_pairs_whatever_was_typed(results, release, name):
    result = result_of(results, release, name)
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
    assert all("设备上应显示【000000】" in line for line in shown)


def test_a_paired_device_is_told_so(results, release):
    result = result_of(results, release, "already paired")
    assert ends_with(result, NO_MORE_ITEMS), result
    assert result["code"] == FAILED
    assert "org.bluez.Error.AlreadyExists" in result["stderr"]


def test_an_operator_slower_than_bluez_still_pairs(results, release):
    result = result_of(results, release, "late operator")
    assert ends_with(result, PAIRED), result
    assert result["code"] == 0
    # BlueZ had forgotten the device: a second discovery found it again.
    starts = [r for r in result["trace"] if r.get("method") == "StartDiscovery"]
    assert len(starts) == 2


def test_a_device_switched_off_after_the_listing_is_not_connected(results, release):
    result = result_of(results, release, "switched off")
    assert ends_with(result, NOT_CONNECTED), result
    assert result["code"] == FAILED
    [line] = result["stderr"].splitlines()
    # The page timed out; or BlueZ dropped the device it could not reach
    # before Pair came (5.82, now and then).
    assert "ConnectionAttemptFailed" in line or "UnknownObject" in line, line


def test_the_station_adapter_switched_off_is_said_off(results, release):
    result = result_of(results, release, "station off at the prompt")
    assert ends_with(result, NOT_CONNECTED), result
    assert result["code"] == FAILED
    [line] = result["stderr"].splitlines()
    assert ADAPTER_OFF in line and "已关闭" in line and "bluetoothctl power on" in line


def test_the_station_adapter_switched_off_in_the_inquiry_is_said_off(results, release):
    # BlueZ may drop the devices of an adapter switched off before the
    # listing (btpair then rescans, saying the adapter is off), or list it
    # and fail its pairing: either way the line says that hci0 is off.
    result = result_of(results, release, "station off in the inquiry")
    assert ADAPTER_OFF in result["stderr"] and "已关闭" in result["stderr"], result
    assert "校验码出错" not in result["stdout"]
    if result["code"] is not None:
        assert ends_with(result, NOT_CONNECTED), result


def test_a_bluez_frozen_in_pair_has_btpair_ended_within_its_bound(results, release):
    result = result_of(results, release, "frozen in Pair")
    assert ends_with(result, TIMED_OUT), result
    # The program's own clock: 12 s for the pairing and 2 s for cancelling
    # and unregistering, half a second of which is kept for its own end.
    clock = pairing_clock_in(deadlines_in(result["trace"]))
    assert clock["end"]["seconds"] == pytest.approx(14.0)
    assert clock["cleanup"]["seconds"] == pytest.approx(13.5)
    # Pair waited to its end; the program ended, exit code and all, within
    # its promise.
    assert clock["pair"]["until"] <= result["ended"] < clock["end"]["until"], result
    line = result["stderr"].splitlines()[-1]
    assert "CancelPairing" in line and "没有应答" in line and f"bluetoothctl remove {result['address']}" in line


def test_a_bluez_killed_in_pair_is_told_at_once(results, release):
    result = result_of(results, release, "killed in Pair")
    assert ends_with(result, NOT_CONNECTED), result
    # At once: long before Pair's deadline (12 s).
    assert result["ended"] < pairing_clock_in(deadlines_in(result["trace"]))["pair"]["until"], result
    assert "BlueZ 不见了" in result["stderr"]


@pytest.mark.parametrize("name", ["frozen in the inquiry", "killed in the inquiry"])
def test_a_bluez_that_hangs_or_dies_in_the_inquiry_and_comes_back_pairs(results, release, name):
    result = result_of(results, release, name)
    assert ends_with(result, PAIRED), result
    assert result["code"] == 0


def test_three_at_once_each_end_one_pairs_and_none_stays_discovering(results, release):
    result = result_of(results, release, "three at once")
    runs = result["runs"]
    assert all(run["code"] is not None for run in runs), runs
    # Each that paired ended within the promise of its own pairing.
    for run in runs:
        deadlines = deadlines_in(run["trace"])
        if PAIRING_ENDS in deadlines:
            assert run["ended"] < pairing_clock_in(deadlines)["end"]["until"], run
    assert [run["code"] for run in runs].count(0) == 1, runs
    assert result["discovering"] is False


def test_a_name_with_a_noncharacter_is_listed_and_pairs(results, release):
    result = result_of(results, release, "noncharacter name")
    assert "[Name]:测试?手机\t" in result["stdout"], result
    assert ends_with(result, PAIRED), result


def test_a_legacy_device_pairs_with_the_typed_pin(results, release):
    result = result_of(results, release, "legacy PIN typed right")
    assert ends_with(result, PAIRED), result
    assert result["code"] == 0 and result["paired"] is True
    assert "RequestPinCode" in result["device_asked"], result
    # What the station's controller was given is the code typed, and no
    # other PIN of this boot.
    legacy = [c["code"] for c in CASES_OF_A_RELEASE[0] if c.get("legacy_pin")]
    assert result["pins"] == legacy, result["pins"]


def test_a_legacy_device_with_a_wrong_pin_typed_is_a_wrong_code_and_stays_unpaired(results, release):
    result = result_of(results, release, "legacy PIN typed wrong")
    assert ends_with(result, WRONG_CODE), result
    # BlueZ forgets the device, or holds it unpaired.
    assert result["code"] == FAILED and result["paired"] is not True
    assert "RequestPinCode" in result["device_asked"], result
    assert "9999" in result["pins"]
    assert "org.bluez.Error.AuthenticationFailed" in result["stderr"]


def test_the_station_controller_removed_in_pair_is_said_gone(results, release):
    result = result_of(results, release, "controller removed in Pair")
    assert ends_with(result, NOT_CONNECTED), result
    assert result["code"] == FAILED
    # With its alias where BlueZ still told it when the pairing failed.
    assert re.search(r"蓝牙适配器 hci0( |（“[^”]*”）)已不在了（removed）", result["stderr"]), result
    assert "已关闭" not in result["stderr"] and WRONG_CODE not in result["stdout"]


@pytest.mark.parametrize("name", ["blocked at the prompt", "blocked in Pair"])
def test_the_station_adapter_blocked_by_rfkill_is_said_blocked(results, release, name):
    result = result_of(results, release, name)
    assert ends_with(result, NOT_CONNECTED), result
    assert result["code"] == FAILED
    assert "被 rfkill 禁用了（blocked）" in result["stderr"] and "rfkill unblock bluetooth" in result["stderr"], result
    assert WRONG_CODE not in result["stdout"]


@pytest.mark.parametrize("name, said", [
    ("station off for 1 s of the inquiry", ("在搜索期间被关闭过", "已关闭")),
    ("station off for 6 s from the inquiry", ("在搜索期间被关闭过", "已关闭")),
    ("blocked for 6 s from the inquiry", ("在搜索期间被 rfkill 禁用过", "被 rfkill 禁用了")),
    ("blocked for 1 s of the inquiry", ("在搜索期间被 rfkill 禁用过",)),
])
def test_the_station_adapter_off_for_part_of_the_inquiry_is_said_once_and_the_device_pairs(results, release, name,
                                                                                          said):
    # Back on by the inquiry's end: that it was off for a while; still off
    # then: off, with what to do. Once either way.
    result = result_of(results, release, name)
    assert ends_with(result, PAIRED), result
    assert result["code"] == 0 and result["paired"] is True
    [line] = [line for line in result["stderr"].splitlines() if "请核对" not in line]
    assert ADAPTER_OFF in line and any(text in line for text in said), line


def test_the_blocked_lines_advice_lifts_the_block_where_rfkill_is_missing(results, release):
    result = result_of(results, release, "blocked at the prompt")
    assert "sudo apt-get install rfkill" in result["stderr"], result
    assert result["unblocked_as_told"] == "0", result


def test_a_bonding_whose_service_search_never_answers_is_paired(results, release):
    result = result_of(results, release, "bonded, services never answered")
    assert ends_with(result, PAIRED), result
    assert result["code"] == 0 and result["trusted"] is True
    assert "已配对（bonded），但 BlueZ 对它的服务搜索没有完成（Pair 没有应答）" in result["stderr"], result


@pytest.mark.parametrize("boot", ["sweep host", f"sweep {OTHER_RELEASE} station"])
def test_an_answer_swept_across_the_pair_limit_ends_as_bluez_holds_the_device(results, boot):
    sweep = [result_of(results, boot, case["name"]) for case in SWEEP_CASES]
    for result in sweep:
        # What BlueZ holds after btpair ended is what btpair said.
        if result["paired"]:
            assert ends_with(result, PAIRED) and result["code"] == 0 and result["trusted"] is True, result
        else:
            assert ends_with(result, TIMED_OUT) and result["code"] == FAILED, result
    # The sweep crossed the limit: Pairs that answered in time, Pairs that
    # ran out of it, and among those one whose person accepted in the last
    # moment (the link key landing about when the limit ran out).
    assert {result["pair_timed_out"] for result in sweep} == {True, False}, sweep
    assert any(result["pair_timed_out"] and result["paired"] for result in sweep), sweep
