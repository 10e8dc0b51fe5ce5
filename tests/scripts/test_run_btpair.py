"""scripts/run-btpair.sh, as an operator runs it on a terminal (through luit)
and in a pipe: it shows btpair's dialogue and ends with btpair's exit code."""

import subprocess

import pytest

from btpair_text import PAIRED, WRONG_CODE
from neighbourhoods import neighbourhood, write_neighbourhood
from program_driver import Driven
from support import ROOT, clean_env, copy_of_the_tree

SCRIPT = ROOT / "scripts" / "run-btpair.sh"

SCENARIO = neighbourhood({"name": "测试手机", "address": "0A:0B:0C:0D:0E:0F", "pin": "7315"})


def script_env(tmp_path):
    return clean_env(BTSIM_SCENARIO=write_neighbourhood(tmp_path, SCENARIO), SIM_TIME_SCALE=0, LANG="C.UTF-8", LC_ALL="C.UTF-8")


def on_a_terminal(env, typed: bytes, timeout=120):
    """Runs the script with a terminal for its input and output, types
    `typed` once the address prompt shows; returns the screen text and the
    exit code."""
    terminal = Driven([str(SCRIPT)], env, terminal="all")
    if terminal.expect("MAC地址：".encode(), timeout):
        terminal.type(typed)
    code = terminal.finish(timeout)
    return terminal.seen.decode("utf-8", errors="replace"), code


@pytest.mark.parametrize("code,outcome,exit_code", [
    ("7315", PAIRED, 0),
    ("0000", WRONG_CODE, 255),
])
def test_on_a_terminal_the_script_ends_with_btpairs_exit_code(tmp_path, code, outcome, exit_code):
    screen, status = on_a_terminal(script_env(tmp_path), f"0A:0B:0C:0D:0E:0F\r{code}\r".encode())
    assert "1 [Name]:测试手机" in screen
    assert outcome in screen
    assert status == exit_code


def test_in_a_pipe_the_script_ends_with_btpairs_exit_code(tmp_path):
    done = subprocess.run([str(SCRIPT)], input=b"0A:0B:0C:0D:0E:0F 0000\n", capture_output=True,
                          env=script_env(tmp_path), timeout=120)
    assert WRONG_CODE in done.stdout.decode()
    assert done.returncode == 255


def test_ctrl_c_at_the_prompt_ends_the_script_with_130(tmp_path):
    _, status = on_a_terminal(script_env(tmp_path), b"\x03")
    assert status == 130


def test_a_failed_build_shows_why_and_ends_with_the_builds_code(tmp_path):
    tree = copy_of_the_tree(tmp_path / "tree")
    main = tree / "pairing_console" / "main.cpp"
    main.write_text(main.read_text() + "\nthis is not C++;\n")
    done = subprocess.run([str(tree / "scripts" / "run-btpair.sh")], input=b"", capture_output=True,
                          env=script_env(tmp_path), timeout=600)
    assert done.returncode != 0
    errors = done.stderr.decode("utf-8", "replace")
    assert "main.cpp" in errors and "error" in errors
    assert "the build failed" in errors


def test_in_a_pipe_the_prompt_shows_before_btpair_ends_and_all_reads_as_utf8(tmp_path):
    # Output piped (as into tee) and standard error a terminal: no luit.
    terminal = Driven([str(SCRIPT)], script_env(tmp_path), terminal="stderr")
    assert terminal.expect_output("MAC地址：".encode(), timeout=120), \
        f"no prompt while btpair waits: {terminal.output!r}"
    # btpair waits for the address: the prompt came while it runs.
    assert terminal.process.poll() is None
    rest, code = terminal.pipe_through(b"0A:0B:0C:0D:0E:0F 7315\n")
    assert PAIRED in (terminal.output + rest).decode()
    assert code == 0
    # What the script is doing comes first; all of it is UTF-8 (btpair's
    # standard error goes through the conversion too, a pipe to btpair, so
    # that it writes no count line there).
    screen = terminal.seen.decode("utf-8")
    assert screen.startswith("run-btpair.sh: 检查并安装缺少的软件包"), screen[:200]
