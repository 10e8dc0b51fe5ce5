"""The command line of every program: --help and --version answer at once,
anything else is refused; none of them touches the platform."""

import re
import subprocess

import pytest

from adb_stand_in import with_recording_adb
from support import BIN, PROGRAMS, gbk, program_env, project_version, run


# (arguments, exit code, what standard output starts with or is, the word
# that a refusal names, as it shows)
CASES = [
    (["--help"], 0, "用法：{program} [--help | --version]\n", None),
    (["-h"], 0, "用法：{program} [--help | --version]\n", None),
    (["/?"], 0, "用法：{program} [--help | --version]\n", None),
    (["--version"], 0, "{program} {version}\n", None),
    (["--bogus"], 2, "", "--bogus"),
    (["run"], 2, "", "run"),
    # After a word that the program takes, the one it does not.
    (["--help", "now"], 2, "", "now"),
    (["-h", "now"], 2, "", "now"),
    (["/?", "now"], 2, "", "now"),
    (["--version", "now"], 2, "", "now"),
    (["\x1b]0;x\x07"], 2, "", "?]0;x?"),
    # 0x9B alone is a C1 control (CSI) to a terminal: with the byte after
    # it, it is no GBK character, one "?".
    ([b"\x9b2J"], 2, "", "?J"),
    ([gbk("配对")], 2, "", "配对"),
]


@pytest.mark.parametrize("program", PROGRAMS)
@pytest.mark.parametrize("arguments,code,printed,named", CASES,
                         ids=[" ".join(str(word) for word in c[0]).encode("unicode_escape").decode() for c in CASES])
def test_arguments_answer_or_are_refused_without_a_platform_call(tmp_path, program, arguments, code, printed, named):
    env = with_recording_adb(program_env(tmp_path), tmp_path)
    result = run([str(BIN / program)] + arguments, tmp_path, b"A4:50:46:0B:3C:7E\n7315\n\n\n\n", env=env)
    assert result.returncode == code
    expected = gbk(printed.format(program=program, version=project_version()))
    if code == 0:
        assert result.stdout.startswith(expected) and result.stderr == b""
        if arguments == ["--version"]:
            assert result.stdout == expected
        else:
            assert gbk("--help, -h, /?") in result.stdout
    else:
        assert result.stdout == b""
        [line] = result.stderr.decode("gbk").splitlines()
        assert line.startswith(f"{program}: ") and f"{program} --help" in line
        assert f'"{named}"' in line, line
    assert result.trace == [], "the platform was called"
    assert not (tmp_path / "adb.log").exists(), "an adb command was started"


@pytest.mark.parametrize("program", PROGRAMS)
def test_the_help_texts_share_one_style_and_say_what_a_user_sees(tmp_path, program):
    help_text = run([str(BIN / program), "--help"], tmp_path).stdout.decode("gbk")
    # Full-width punctuation in Chinese text, as in the dialogue.
    assert not re.search(r"[\u4e00-\u9fff][,:()]|[,:(] ?[\u4e00-\u9fff]", help_text), help_text
    if program == "btpair":
        assert "-1 未配对（Linux 的 shell 显示为 255）" in help_text
    if program == "benchrig_jog":
        assert "Ctrl+Z" in help_text and "Ctrl+D" in help_text


@pytest.mark.parametrize("program", PROGRAMS)
@pytest.mark.parametrize("arguments", [["--version"], ["--help"]])
def test_help_and_version_answer_whatever_the_settings_hold(tmp_path, program, arguments):
    broken = tmp_path / "broken.json"
    broken.write_text("{")
    env = program_env(tmp_path, BTSIM_SCENARIO=broken, STAGESIM_CONFIG=broken, SIM_TIME_SCALE="fast",
                      SIM_POPEN_FAIL="0")
    result = run([str(BIN / program)] + arguments, tmp_path, b"", env=env)
    assert (result.returncode, result.stderr) == (0, b"")
    assert program.encode() in result.stdout


@pytest.mark.parametrize("program", ["benchrig_jog", "benchrig_near", "btpair"])
def test_a_program_started_in_a_strange_folder_loads_no_library_from_it(tmp_path, program):
    # The folder that the program is started in is nobody's promise: a
    # library there must not be loaded in place of the system's.
    (tmp_path / "libstdc++.so.6").write_text("not a library")
    (tmp_path / "libaxisdrive.so").write_text("not a library")
    done = subprocess.run([str(BIN / program), "--version"], cwd=tmp_path, capture_output=True,
                          env=program_env(tmp_path), timeout=30)
    assert done.returncode == 0, done.stderr
