"""The simulated platform's settings are checked before a program does
anything: a bad one ends it with exit code 2, one line on standard error and
nothing on standard output, before any adb command or controller call."""

import json
import os
import random
import threading

import pytest

from adb_stand_in import with_recording_adb
from support import BENCH_TOOLS, BIN, PROGRAMS, error_lines, first_lines, lines, program_env, run


DEVICE = '{"name": "D", "address": "0A:0B:0C:0D:0E:0F", "auth_result": %s}'
NEIGHBOURHOOD_WITH_RESULT = '{"radios": [{"name": "R", "address": "00:00:00:00:00:01", "devices": [' + DEVICE + ']}]}'

# (setting, value, programs that read it, what the complaint names). A value
# that starts with "file:" is written to a file whose path is the setting.
BAD_SETTINGS = [
    ("BTSIM_SCENARIO", 'file:{"winsock_error": 1e400}', ["btpair"], "not valid JSON"),
    ("BTSIM_SCENARIO", 'file:{"winsock_error": 4294967296}', ["btpair"], "winsock_error"),
    ("BTSIM_SCENARIO", 'file:{"winsock_error": -1}', ["btpair"], "winsock_error"),
    ("BTSIM_SCENARIO", "file:" + NEIGHBOURHOOD_WITH_RESULT % "4294967296", ["btpair"], "auth_result"),
    ("BTSIM_SCENARIO", "file:" + NEIGHBOURHOOD_WITH_RESULT % "-1", ["btpair"], "auth_result"),
    ("BTSIM_SCENARIO", "file:" + NEIGHBOURHOOD_WITH_RESULT % "18446744073709551616", ["btpair"], "auth_result"),
    ("BTSIM_SCENARIO", "file:" + NEIGHBOURHOOD_WITH_RESULT % "-1e400", ["btpair"], "not valid JSON"),
    # Where the text goes wrong, in the Chinese words as in the parser's.
    ("BTSIM_SCENARIO", 'file:{"radios": [\n  {"name": "R",\n   "address" "00:11"}]}', ["btpair"],
     "在第 3 行第 20 列不是有效的 JSON"),
    ("STAGESIM_CONFIG", 'file:{\n"busy_polls": 2,,}', BENCH_TOOLS, "在第 2 行第 17 列不是有效的 JSON"),
    ("STAGESIM_CONFIG", 'file:{"busy_polls": 4294967296}', BENCH_TOOLS, "busy_polls"),
    ("STAGESIM_CONFIG", 'file:{"busy_polls": 1e400}', BENCH_TOOLS, "not valid JSON"),
    ("STAGESIM_CONFIG", 'file:{"statuses": {"mc_init": 2147483648}}', BENCH_TOOLS, "mc_init"),
    ("STAGESIM_CONFIG", 'file:{"statuses": {"mc_reset": -2147483649}}', BENCH_TOOLS, "mc_reset"),
    ("STAGESIM_CONFIG", 'file:{"statuses": {"mc_home_move": 18446744073709551615}}', BENCH_TOOLS, "mc_home_move"),
    ("STAGESIM_CONFIG", 'file:{"statuses": {"mc_absolute_move": 0.5}}', BENCH_TOOLS, "mc_absolute_move"),
    ("SIM_TIME_SCALE", "1e19", PROGRAMS, "SIM_TIME_SCALE"),
    ("SIM_TIME_SCALE", "1000.5", PROGRAMS, "SIM_TIME_SCALE"),
    # Past 1000 by less than a double can tell.
    ("SIM_TIME_SCALE", "1000.00000000000001", PROGRAMS, "SIM_TIME_SCALE"),
    ("SIM_TIME_SCALE", "-0.00000000000000000001", PROGRAMS, "SIM_TIME_SCALE"),
    ("SIM_TIME_SCALE", "inf", PROGRAMS, "SIM_TIME_SCALE"),
    ("SIM_TIME_SCALE", "nan", PROGRAMS, "SIM_TIME_SCALE"),
    ("SIM_TIME_SCALE", "-0.5", PROGRAMS, "SIM_TIME_SCALE"),
    ("SIM_TIME_SCALE", "0x1", PROGRAMS, "SIM_TIME_SCALE"),
    ("SIM_TIME_SCALE", "1e-3", PROGRAMS, "SIM_TIME_SCALE"),
    ("SIM_POPEN_FAIL", "0x1", ["benchrig_near", "benchrig_far"], "SIM_POPEN_FAIL"),
    ("SIM_POPEN_FAIL", "2.0", ["benchrig_near", "benchrig_far"], "SIM_POPEN_FAIL"),
    ("BTSIM_SCENARIO", "dir:", ["btpair"], "a folder"),
    ("STAGESIM_CONFIG", "dir:", BENCH_TOOLS, "a folder"),
    ("SIM_POPEN_FAIL", "0", ["benchrig_near", "benchrig_far"], "SIM_POPEN_FAIL"),
    ("SIM_POPEN_FAIL", "99999999999999999999", ["benchrig_near", "benchrig_far"], "SIM_POPEN_FAIL"),
    ("SIM_TRACE", "dir:", PROGRAMS, "cannot be opened for appending"),
    ("SIM_TRACE", "dir:missing/trace.jsonl", PROGRAMS, "cannot be opened for appending"),
]


@pytest.mark.parametrize("setting,value,programs,complaint", BAD_SETTINGS,
                         ids=[f"{row[0]}={row[1][:40]}" for row in BAD_SETTINGS])
def test_a_bad_setting_is_refused_before_anything_happens(tmp_path, setting, value, programs, complaint):
    if value.startswith("file:"):
        path = tmp_path / "settings.json"
        path.write_text(value[len("file:"):])
        value = str(path)
    elif value.startswith("dir:"):
        value = str(tmp_path / value[len("dir:"):])
    for program in programs:
        env = with_recording_adb(program_env(tmp_path, **{setting: value}), tmp_path)
        result = run([str(BIN / program)], tmp_path, b"7315\n", env=env)
        assert (result.returncode, result.stdout) == (2, b""), program
        [line] = error_lines(result.stderr)
        assert setting in line and complaint in line, (program, line)
        assert line.startswith(f"{program}: "), "the program names itself"
        # Chinese that reads: no character of it lost to "?" on the way.
        assert "?" not in line and any("\u4e00" <= c <= "\u9fff" for c in line), (program, line)
        assert not (tmp_path / "adb.log").exists(), f"{program} started a command"
        assert result.trace == [], f"{program} called the platform"


def test_the_widest_accepted_codes_and_statuses_are_used_as_given(tmp_path):
    path = tmp_path / "scenario.json"
    path.write_text('{"winsock_error": 4294967295}')
    result = run([str(BIN / "btpair")], tmp_path, b"", env=program_env(tmp_path, BTSIM_SCENARIO=path))
    assert (result.stdout, result.returncode) == (lines("初始化Winsock库失败"), 255)

    config = tmp_path / "stage.json"
    config.write_text('{"statuses": {"mc_init": -2147483648, "mc_reset": 2147483647}, "busy_polls": 1000000}')
    result = run([str(BIN / "benchrig_jog")], tmp_path, b"", env=program_env(tmp_path, STAGESIM_CONFIG=config))
    assert result.stdout.startswith(lines("连接端口:-2147483648", "初始化:2147483647", "回原点:0"))
    assert result.returncode == 0


def test_a_settings_file_may_be_a_pipe(tmp_path):
    # As `BTSIM_SCENARIO=<(generate)` hands it: a file with no size.
    fifo = tmp_path / "scenario.fifo"
    os.mkfifo(fifo)
    writer = threading.Thread(target=fifo.write_text, args=('{"winsock_error": 10091}',))
    writer.start()
    result = run([str(BIN / "btpair")], tmp_path, b"", env=program_env(tmp_path, BTSIM_SCENARIO=fifo))
    writer.join()
    assert (result.stdout, result.returncode) == (lines("初始化Winsock库失败"), 255)


# Random files around a valid one: each must be either used (the program
# starts its dialogue) or refused as above, never crash, hang or trip a
# sanitizer.
SCENARIO_SEED = {"winsock_error": 0, "radios": [
    {"name": "测试台", "address": "00:1A:7D:DA:71:13", "info_error": False, "devices": [
        {"name": "手机", "address": "0A:0B:0C:0D:0E:0F", "pin": "7315", "auth_result": 0},
        {"name": "", "address": "a4:50:46:0b:3c:7e"}]}]}
STAGE_SEED = {"statuses": {"mc_init": 0, "mc_reset": 1, "mc_home_move": -1, "mc_absolute_move": 0},
              "busy_polls": 2, "never_done": False}

ODD_VALUES = ["1e400", "-1e400", "4294967296", "-1", "2147483648", "-2147483649", "18446744073709551616",
              "0.5", "null", "true", '"7315"', "[]", "{}", '"\\ud800"', '"\xff"', "1000001", "-0"]


def mutate(text: str, rng: random.Random) -> bytes:
    choice = rng.randrange(6)
    if choice == 0:  # a value replaced by an odd one
        spots = [i for i, c in enumerate(text) if c == ":" and text[i + 1] == " "]
        at = rng.choice(spots) + 2
        end = at
        depth = 0
        while end < len(text) and (depth > 0 or text[end] not in ",}]"):
            depth += text[end] in "[{"
            depth -= text[end] in "]}"
            end += 1
        text = text[:at] + rng.choice(ODD_VALUES) + text[end:]
    elif choice == 1:  # a character dropped
        at = rng.randrange(len(text))
        text = text[:at] + text[at + 1:]
    elif choice == 2:  # a character put in
        at = rng.randrange(len(text))
        text = text[:at] + rng.choice('{}[]:,"0-e.\\ x\xff') + text[at:]
    elif choice == 3:  # cut short
        text = text[:rng.randrange(len(text))]
    elif choice == 4:  # a key renamed
        keys = [i for i, c in enumerate(text) if c == '"' and text[i - 1] in "{ "]
        at = rng.choice(keys) + 1
        text = text[:at] + "x" + text[at:]
    data = text.encode("utf-8", "surrogatepass")
    if choice == 5:  # bytes flipped
        raw = bytearray(data)
        for _ in range(rng.randrange(1, 4)):
            raw[rng.randrange(len(raw))] = rng.randrange(256)
        data = bytes(raw)
    return data


@pytest.mark.parametrize("setting,program,seed", [
    ("BTSIM_SCENARIO", "btpair", SCENARIO_SEED),
    ("STAGESIM_CONFIG", "benchrig_jog", STAGE_SEED),
])
def test_random_files_are_used_or_refused_never_crash(tmp_path, setting, program, seed):
    rng = random.Random(f"{setting}-2026")
    base = json.dumps(seed, ensure_ascii=False)
    path = tmp_path / "fuzz.json"
    env = program_env(tmp_path, **{setting: path})
    del env["SIM_TRACE"]
    refused = 0
    for case in range(150):
        data = mutate(base, rng)
        path.write_bytes(data)
        head = first_lines([str(BIN / program)], 1, env, timeout=20, may_end=True)
        code, out, err = head.returncode, head.stdout, head.stderr
        described = f"case {case}: {data!r} -> {code}, {err!r}"
        if code == 2:
            refused += 1
            assert out == b"" and len(error_lines(err)) == 1, described
            assert setting in err.decode("gbk"), described
        else:
            assert out and err == b"", described
            assert code in (0, 255, None), described
    assert 20 < refused < 150, "the mutations should both break and keep files"


@pytest.mark.parametrize("program", PROGRAMS)
def test_a_trace_that_cannot_be_written_ends_the_program(tmp_path, program):
    env = with_recording_adb(program_env(tmp_path, SIM_TRACE="/dev/full"), tmp_path)
    result = run([str(BIN / program)], tmp_path, b"7315\n", env=env)
    assert result.returncode == 2
    [line] = error_lines(result.stderr)
    assert "SIM_TRACE" in line and "could not be written" in line
    if program == "btpair":
        assert result.stdout == b""


@pytest.mark.parametrize("scale", ["1000.000", "-0.0", "0000.5", "1000"])
def test_a_time_scale_on_or_inside_its_bounds_is_taken(tmp_path, scale):
    config = tmp_path / "stage.json"
    config.write_text('{"busy_polls": 0}')
    result = run([str(BIN / "benchrig_jog")], tmp_path, b"",
                 env=program_env(tmp_path, SIM_TIME_SCALE=scale, STAGESIM_CONFIG=config))
    assert (result.returncode, result.stderr) == (0, b"")


# Outside text in a settings error (keys, values, JSON's own report of what
# it read last) comes out printable: one line, no terminal control, no NUL.
@pytest.mark.parametrize("content,shown", [
    ('{"radio\\n2 [Name]:x": []}', "radio?2 [Name]:x"),
    ('{"radios": [{"address": "\\u001b[2J"}]}', "?[2J"),
    ('{"a\\u0000b": 1}', "a?b"),
    ('{"radios": [{"address": "00:00:00:00:00:01", "name": "\\u202e10:00"}], "\\u202e": 1}', "“?”"),
    # The parser's report quotes what it read last, a C1 control among it.
    ('{"x": "ab\u0085\u2028cd', "ab??cd"),
])
def test_outside_text_in_a_settings_error_is_shown_printable(tmp_path, content, shown):
    path = tmp_path / "scenario.json"
    path.write_bytes(content.encode())
    result = run([str(BIN / "btpair")], tmp_path, b"", env=program_env(tmp_path, BTSIM_SCENARIO=path))
    assert result.returncode == 2
    text = result.stderr.decode("gbk")
    [line] = text.splitlines()
    assert text == line + "\n" and shown in line, line
    assert not any(c in line for c in "\x00\x07\x1b\u202e\x85\u2028")
