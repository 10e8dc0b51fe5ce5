"""benchrig_jog on the simulated stage."""

import math
import random
import re

import pytest

from support import BIN, gbk, lines, program_env, run
from trace_records import read_deadlines

JOG = [str(BIN / "benchrig_jog")]
PROMPTS = ("输入光源轴坐标：", "输入中继镜坐标：", "输入平台坐标：")
INVALID = "输入无效，请输入数字"


def jog(tmp_path, stdin: bytes):
    return run(JOG, tmp_path, stdin, env=program_env(tmp_path))


def moves(result):
    return [m["axes"] for m in result.calls("mc_absolute_move")]


def test_one_cycle_prompts_echoes_and_moves(tmp_path):
    result = jog(tmp_path, b"1\n2\n3\n")
    assert result.stdout == lines("连接端口:0", "初始化:0", "回原点:0") + gbk("".join(PROMPTS)) + lines(
        "光源轴坐标: 1,中继镜坐标: 2,平台坐标: 3", "移动指令下发:0") + gbk(PROMPTS[0]) + b"\n"
    assert result.returncode == 0
    assert result.calls("mc_init")[0]["port"] == "COM6"
    assert result.calls("mc_absolute_move") == [
        {"call": "mc_absolute_move", "axes": [1.0, 2.0, 3.0], "speed": 1500, "status": 0}]
    assert not result.calls("mc_getState"), "the jog console does not wait for a move"


@pytest.mark.parametrize("stdin,expected_moves,echo", [
    (b"1 2 3\n", [[1, 2, 3]], "光源轴坐标: 1,中继镜坐标: 2,平台坐标: 3"),
    (b"500 12.5 0.001\n", [[500, 12.5, 0.0010000000474974513]], "光源轴坐标: 500,中继镜坐标: 12.5,平台坐标: 0.001"),
    (b"-4.5\n.25\n-0\n", [[-4.5, 0.25, -0.0]], "光源轴坐标: -4.5,中继镜坐标: 0.25,平台坐标: -0"),
    (b"1 2 3 4 5 6\n", [[1, 2, 3], [4, 5, 6]], None),
    (b"1e3\t2E-1\r\n3\n", [[1000, 0.20000000298023224, 3]], "光源轴坐标: 1000,中继镜坐标: 0.2,平台坐标: 3"),
])
def test_numbers_are_passed_on_unchanged(tmp_path, stdin, expected_moves, echo):
    result = jog(tmp_path, stdin)
    assert moves(result) == expected_moves
    if echo:
        assert lines(echo) in result.stdout
    assert result.returncode == 0


@pytest.mark.parametrize("stdin,expected_moves,invalid_at", [
    (b"x\n1 2 3\n", [[1, 2, 3]], 0),
    (b"1\nabc 9 9\n2\n3\n", [[1, 2, 3]], 1),
    (b"1 2 1.5.5 7\n3\n", [[1, 2, 3]], 2),
    (b"1 2 1e39\n3\n", [[1, 2, 3]], 2),
    (b"1 2 nan\n3\n", [[1, 2, 3]], 2),
])
def test_text_that_is_not_a_number_asks_again_for_the_same_coordinate(tmp_path, stdin, expected_moves, invalid_at):
    result = jog(tmp_path, stdin)
    assert moves(result) == expected_moves
    # The rejected token is followed by the same prompt again.
    assert gbk(PROMPTS[invalid_at]) + lines(INVALID) + gbk(PROMPTS[invalid_at]) in result.stdout
    assert result.stdout.count(gbk(INVALID)) == 1
    assert result.returncode == 0


@pytest.mark.parametrize("stdin,expected_moves", [
    (b"", []),
    (b"1\n", []),
    (b"1 2\n", []),
    (b"1 2 3\n4 5", [[1, 2, 3]]),
    (b"1 2 3\nbad", [[1, 2, 3]]),
])
def test_end_of_input_ends_the_console_without_a_further_move(tmp_path, stdin, expected_moves):
    result = jog(tmp_path, stdin)
    assert moves(result) == expected_moves
    assert result.returncode == 0


ECHO = re.compile(gbk("光源轴坐标: ") + rb"([^,]*)," + gbk("中继镜坐标: ") + rb"([^,]*)," + gbk("平台坐标: ")
                  + rb"([^\n]*)\n")


def random_input(rng: random.Random) -> bytes:
    pieces = [b"1", b"-2.5", b".5", b"1e3", b"3e38", b"4e38", b"x", b"1.2.3", b"+", b"-", b"e", b"nan", b"0x1",
              b"\xe4\xb8\xad", b"\x00", b"\xff", b" ", b"  ", b"\t", b"\n", b"\r\n", b"\x0b", b"9" * 50]
    return b"".join(rng.choice(pieces) if rng.random() < 0.8 else bytes([rng.randrange(256)])
                    for _ in range(rng.randrange(0, 40)))


def test_random_input_always_ends_and_sends_one_move_per_complete_set(tmp_path):
    rng = random.Random(20261220)
    for case in range(150):
        stdin = random_input(rng)
        trace = tmp_path / "trace.jsonl"
        if trace.exists():
            trace.unlink()
        result = run(JOG, tmp_path, stdin, env=program_env(tmp_path), timeout=20)
        assert result.returncode == 0, (case, stdin, result.stderr)
        # Whatever was typed, each set the console takes is echoed and sent
        # once, as echoed, and each refusal asks again.
        # (The echo shows six significant digits.)
        echoed = [[float(axis) for axis in echo] for echo in ECHO.findall(result.stdout)]
        sent = moves(result)
        assert len(sent) == len(echoed), (case, stdin)
        assert all(math.isclose(a, b, rel_tol=1e-5) for move, echo in zip(sent, echoed) for a, b in zip(move, echo)), \
            (case, stdin)
        assert result.stdout.count(gbk("移动指令下发:")) == len(echoed), (case, stdin)


def test_a_coordinate_too_far_for_the_clock_is_a_move_that_has_not_arrived(tmp_path):
    # At the real speed, 1.4e13 is a move of about 9e9 s, more than the
    # clock holds: the stage says it is moving, as it would for the longest
    # wait, never that it has arrived.
    trace = tmp_path / "trace.jsonl"
    env = program_env(tmp_path, SIM_TIME_SCALE="1")
    result = run(JOG, tmp_path, b"0 0 14000000000000\n", env=env)
    [[_, _, far]] = moves(result)
    assert far > 1.3e13
    move = read_deadlines(trace)["the stage's move"][-1]
    assert move["seconds"] > 4e9
