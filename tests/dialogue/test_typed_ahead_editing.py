"""What the operator types while btpair counts, and the line left unfinished
when the count ends, edited as the terminal's line editing edits it: each
case held against the kernel's own canonical line discipline, given the
same keys on a terminal of its own, and cases in GBK, whose characters the
kernel's erase does not know."""

import os
import random
from concurrent.futures import ThreadPoolExecutor

import pytest

from btpair_text import ADDRESS_PROMPT, CODE_PROMPT
from neighbourhoods import neighbourhood, write_neighbourhood
from program_driver import Driven
from support import BIN, gbk, program_env

BTPAIR = [str(BIN / "btpair")]
ADDRESS = b"0A:0B:0C:0D:0E:0F"
ONE_RADIO = neighbourhood({"name": "测试手机", "address": ADDRESS.decode(), "pin": "7315"})
ERASE, KILL, WORD_ERASE, LITERAL_NEXT, REPRINT = b"\x7f", b"\x15", b"\x17", b"\x16", b"\x12"
# One read of the terminal in canonical mode, as the kernel edits it.
ONE_READ = "import os, sys; sys.stdout.write(os.read(0, 4096).hex()); sys.stdout.flush()"
# The cases run together once for all of them (answers, below): in one
# worker when the suite runs side by side.
pytestmark = pytest.mark.xdist_group("typed_ahead")


def kernel_read(keys: bytes) -> bytes:
    """What one read of a terminal gets when `keys` are typed into it."""
    reader = Driven(["/usr/bin/python3", "-c", ONE_READ], dict(os.environ), terminal="all")
    reader.type(keys)
    reader.finish()
    shown = reader.seen.decode("ascii", "replace")
    return bytes.fromhex(shown.rsplit("\n", 1)[-1].strip())


def typed_ahead(tmp_path, ahead: bytes, after: bytes):
    """btpair's answer to `ahead` typed during its count and `after` typed
    at its prompt: True when it found the device (and asks for the code),
    else the word it says it did not find."""
    env = program_env(tmp_path, SIM_TIME_SCALE=0.05, SIM_INQUIRY_SCALE=0.05,
                      BTSIM_SCENARIO=write_neighbourhood(tmp_path, ONE_RADIO))
    terminal = Driven(BTPAIR, env, terminal="all")
    try:
        assert terminal.expect(gbk("正在搜索蓝牙设备…")), terminal.seen
        terminal.type(ahead)
        assert terminal.expect(gbk(ADDRESS_PROMPT), timeout=30), terminal.seen
        terminal.type(after)
        said = terminal.expect([gbk(CODE_PROMPT), gbk("的设备。")], timeout=30)
        assert said, terminal.seen
        screen = terminal.seen
        if screen.endswith(gbk(CODE_PROMPT)):
            return True
        return screen.rsplit(gbk("未找到MAC地址为 "), 1)[-1].rsplit(gbk(" 的设备。"), 1)[0]
    finally:
        terminal.kill()


def fuzzed(seed: int):
    """Keys that type the address with slips put right (or not) by the
    editing keys, and where the count ends among them."""
    rng = random.Random(seed)
    keys = b""
    for character in ADDRESS:
        move = rng.random()
        if move < 0.15:
            keys += rng.choice([b"x", b"9", b":"]) + ERASE
        elif move < 0.22:
            keys += b"junk" + WORD_ERASE
        elif move < 0.27:
            keys += REPRINT
        elif move < 0.30:
            keys += LITERAL_NEXT + rng.choice([b"q", WORD_ERASE])
        elif move < 0.33:
            keys = keys + b" zz" + KILL if rng.random() < 0.5 else keys
        keys += bytes([character])
    keys += b"\r"
    split = rng.randrange(len(keys))
    return keys[:split], keys[split:]


CASES = [
    # The issue's own: a slip typed during the count, put right after it.
    (ADDRESS[:-1] + b"X", ERASE + b"F\r"),
    (b"junk" + WORD_ERASE + ADDRESS + b"\r", b""),
    (b"zz", KILL + ADDRESS + b"\r"),
    (ADDRESS[:8], WORD_ERASE + ADDRESS[6:] + b"\r"),
    (LITERAL_NEXT + WORD_ERASE + ADDRESS + b"\r", b""),
    (ADDRESS + REPRINT, b"\r"),
] + [fuzzed(seed) for seed in range(6)]


GBK_CASES = [
    # An erase takes a whole GBK character, on a GBK terminal.
    (ADDRESS + gbk("啊") + ERASE + b"\r", b""),
    (ADDRESS + gbk("啊"), ERASE + b"\r"),
    (ADDRESS[:-1] + gbk("啊啊") + ERASE + ERASE + b"F\r", b""),
]


@pytest.fixture(scope="module")
def answers(tmp_path_factory):
    """btpair's answer to each case of this file (or what kept it from
    answering), the cases run side by side: each waits on its count most
    of its time."""
    cases = CASES + GBK_CASES
    folders = [tmp_path_factory.mktemp("typed_ahead") for _ in cases]

    def answer(case, folder):
        try:
            return typed_ahead(folder, *case)
        except Exception as e:
            return e

    with ThreadPoolExecutor(len(cases)) as pool:
        return dict(zip(cases, pool.map(answer, cases, folders)))


def answer_to(answers, ahead, after):
    got = answers[(ahead, after)]
    if isinstance(got, Exception):
        raise got
    return got


@pytest.mark.parametrize("ahead, after", CASES)
def test_keys_typed_during_the_count_are_edited_as_the_terminal_edits_them(answers, ahead, after):
    line = kernel_read(ahead + after)
    words = line.split()
    expected = True if words and words[0] == ADDRESS else (words[0] if words else b"")
    got = answer_to(answers, ahead, after)
    if expected is True:
        assert got is True, (ahead, after, got)
    else:
        assert got == expected, (ahead, after, line, got)


@pytest.mark.parametrize("ahead, after", GBK_CASES)
def test_an_erase_takes_one_character_of_the_consoles_encoding(answers, ahead, after):
    assert answer_to(answers, ahead, after) is True
