"""benchrig_near and benchrig_far on the simulated stage, with a fake adb."""

import json
import os

import pytest

from focus_profiles import PROFILES
from adb_stand_in import with_recording_adb, without_adb
from support import BIN, error_lines, lines, program_env, run, written_lines

PAUSE = "请按任意键继续. . ."

ADB_COMMANDS = [
    "adb root",
    "adb logcat -G 256M",
    "adb shell setprop vendor.debug.camera.af.fullsweep 1",
    "adb shell am start com.example.focusprobe/.Camera2",
]


def focus_test(profile, tmp_path, adb, stdin=b"\n\n\n", busy_polls=2, **settings):
    """Runs the test with `adb` (with_recording_adb or without_adb) deciding what
    the commands find on the PATH."""
    config = tmp_path / "stage.json"
    config.write_text(json.dumps({"busy_polls": busy_polls}))
    env = adb(program_env(tmp_path, STAGESIM_CONFIG=config, **settings), tmp_path)
    return run([str(BIN / f"benchrig_{profile}")], tmp_path, stdin, env=env)


@pytest.mark.parametrize("profile", PROFILES)
def test_the_sweep_runs_the_three_positions_with_three_pauses(profile, tmp_path):
    label = PROFILES[profile]["label"]
    result = focus_test(profile, tmp_path, with_recording_adb)

    assert result.stdout == lines(
        "连接端口:0", "初始化:0", "回原点:0",
        f"{label},移动到最远距离 ",
        "state: 1", "state: 1",
        f"{label},请开启开启logcat ",
        PAUSE,
        f"{label},请结束logcat ",
        PAUSE,
        "已回到最远点 ",
        PAUSE)
    assert result.returncode == 0

    assert [e["command"] for e in result.calls("popen")] == ADB_COMMANDS
    assert all(e["mode"] == "rt" for e in result.calls("popen"))
    assert result.calls("mc_init")[0]["port"] == "COM8"
    moves = result.calls("mc_absolute_move")
    assert [m["axes"] for m in moves] == PROFILES[profile]["moves"]
    assert all(m["speed"] == 1500 for m in moves)

    # Order of events: adb preparation, bring-up, app start, then each move
    # waited for before its pause.
    order = [e["call"] for e in result.trace if e["call"] != "mc_getState" and e["call"] != "Sleep"]
    assert order == ["popen", "popen", "popen", "mc_init", "mc_reset", "mc_home_move", "popen",
                     "mc_absolute_move", "pause", "mc_absolute_move", "pause", "mc_absolute_move", "pause"]
    names = result.call_names()
    for move_at in [i for i, name in enumerate(names) if name == "mc_absolute_move"]:
        next_pause = names.index("pause", move_at)
        assert [e["state"] for e in result.trace[move_at:next_pause] if e["call"] == "mc_getState"] == [1, 1, 2]

    assert sorted(written_lines(tmp_path / "adb.log", 4)) == sorted(c[len("adb "):] for c in ADB_COMMANDS)


def test_the_wait_polls_once_a_second(tmp_path):
    result = focus_test("near", tmp_path, with_recording_adb, busy_polls=3)
    assert [e["ms"] for e in result.calls("Sleep")] == [1000] * 9


def test_controller_statuses_are_shown_and_not_acted_on(tmp_path):
    config = tmp_path / "stage.json"
    config.write_text('{"busy_polls": 0, "statuses": {"mc_init": -1, "mc_reset": 3, "mc_home_move": 7}}')
    env = with_recording_adb(program_env(tmp_path, STAGESIM_CONFIG=config), tmp_path)
    result = run([str(BIN / "benchrig_far")], tmp_path, b"\n\n\n", env=env)
    assert result.stdout.startswith(lines("连接端口:-1", "初始化:3", "回原点:7"))
    assert len(result.calls("mc_absolute_move")) == 3
    assert result.returncode == 0


@pytest.mark.parametrize("failing", [1, 2, 3, 4])
def test_a_command_that_cannot_start_ends_the_test_as_a_failure(tmp_path, failing):
    result = focus_test("near", tmp_path, with_recording_adb, SIM_POPEN_FAIL=failing)
    bring_up = lines("连接端口:0", "初始化:0", "回原点:0") if failing == 4 else b""
    assert result.stdout == bring_up + lines("Error adb devices command not supported!", PAUSE)
    assert result.returncode == 1
    assert [e["started"] for e in result.calls("popen")] == [True] * (failing - 1) + [False]
    assert not result.calls("mc_absolute_move")
    assert result.call_names()[-1] == "pause"


def test_without_adb_on_the_path_the_sweep_still_runs(tmp_path):
    result = focus_test("near", tmp_path, without_adb, busy_polls=0)
    assert result.returncode == 0
    assert len(result.calls("mc_absolute_move")) == 3


def test_end_of_input_at_the_pauses_lets_the_sweep_finish(tmp_path):
    result = focus_test("far", tmp_path, with_recording_adb, stdin=b"")
    assert result.returncode == 0
    assert len(result.calls("pause")) == 3


@pytest.mark.parametrize("content", ["{", '{"busy_polls": -1}', '{"statuses": {"mc_fly": 0}}', '{"speed": 1}'])
def test_an_unusable_stage_configuration_is_refused(tmp_path, content):
    config = tmp_path / "bad.json"
    config.write_text(content)
    env = with_recording_adb(program_env(tmp_path, STAGESIM_CONFIG=config), tmp_path)
    result = run([str(BIN / "benchrig_near")], tmp_path, b"", env=env)
    assert result.returncode == 2
    [line] = error_lines(result.stderr)
    assert "STAGESIM_CONFIG" in line


def test_the_builds_stand_in_adb_rehearses_without_a_phone(tmp_path):
    # As docs/simulated.md shows it: the build's simulated/ folder first on PATH.
    simulated = BIN.parent / "simulated"
    env = program_env(tmp_path, SIM_TIME_SCALE=0)
    env["PATH"] = f"{simulated}{os.pathsep}/usr/bin:/bin"
    result = run([str(BIN / "benchrig_near")], tmp_path, b"\n\n\n", env=env)
    assert (result.returncode, result.stderr) == (0, b"")
    assert b"not found" not in result.stdout
    assert result.stdout.startswith(lines("连接端口:0", "初始化:0", "回原点:0"))
