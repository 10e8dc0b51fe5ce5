"""btpair's dialogue on the simulated neighbourhood."""

import codecs
import fcntl
import re
import resource
import signal
import struct
import termios

import pyte
import pytest

import neighbourhoods
from btpair_text import (ADDRESS_PROMPT, CODE_PROMPT, FAILED, INVALID_PARAMETER, OUTCOME_OF_CODE, PAIRED,
                         RESCAN, TITLE, WRONG_CODE)
from neighbourhoods import neighbourhood, radio, write_neighbourhood
from program_driver import Driven
from support import BIN, error_lines, first_lines, gbk, lines, program_env, run, visible_last_line
from trace_records import read_trace

BTPAIR = [str(BIN / "btpair")]

ONE_RADIO = neighbourhood(
    {"name": "测试手机", "address": "0A:0B:0C:0D:0E:0F", "pin": "7315"},
    {"name": "Headset", "address": "00:0D:18:A1:02:5F"},
)

ONE_RADIO_LISTING = lines(
    "[Local Device Name]:Bench\t[Local Device Address]: 00:1A:7D:DA:71:13",
    TITLE,
    "1 [Name]:测试手机\t[Address]:0A:0B:0C:0D:0E:0F",
    "2 [Name]:Headset\t[Address]:00:0D:18:A1:02:5F",
    "找到蓝牙设备，继续配对操作。",
)


def btpair(tmp_path, stdin, scenario=None, **settings):
    if scenario is not None:
        settings["BTSIM_SCENARIO"] = write_neighbourhood(tmp_path, scenario)
    return run(BTPAIR, tmp_path, stdin, env=program_env(tmp_path, **settings))


def test_pairing_with_the_right_code_succeeds(tmp_path):
    result = btpair(tmp_path, b"0A:0B:0C:0D:0E:0F\n7315\n", ONE_RADIO)

    assert result.stdout == ONE_RADIO_LISTING + gbk(ADDRESS_PROMPT + CODE_PROMPT) + lines(
        "您输入的配对码为: 7315", PAIRED)
    assert result.returncode == 0
    assert result.calls("WSAStartup") == [{"call": "WSAStartup", "version": 0x0202}]
    [search] = result.calls("BluetoothFindFirstDevice")
    assert (search["timeout_multiplier"], search["issue_inquiry"], search["return_authenticated"],
            search["return_remembered"], search["return_unknown"], search["return_connected"]) == \
        (30, True, True, True, True, False)
    [auth] = result.calls("BluetoothAuthenticateDevice")
    assert (auth["address"], auth["passkey"], auth["length"], auth["parent_window"], auth["radio"]) == \
        ("0A:0B:0C:0D:0E:0F", "7315", 4, False, False)
    assert result.call_names()[-2:] == ["BluetoothUpdateDeviceRecord", "WSACleanup"]
    assert result.calls("BluetoothUpdateDeviceRecord")[0]["address"] == "0A:0B:0C:0D:0E:0F"


def test_the_second_listed_device_is_the_one_paired(tmp_path):
    result = btpair(tmp_path, b"00:0D:18:A1:02:5F 1234\n", ONE_RADIO)
    assert result.returncode == 0
    assert result.calls("BluetoothAuthenticateDevice")[0]["name"] == "Headset"
    assert result.stdout.endswith(lines("您输入的配对码为: 1234", PAIRED))


@pytest.mark.parametrize("typed", ["0a:0b:0c:0d:0e:0f", "A:B:C:D:E:F", "11:22:33:44:55:66", "0A-0B-0C-0D-0E-0F"])
def test_an_address_not_listed_as_printed_ends_without_asking_for_a_code(tmp_path, typed):
    result = btpair(tmp_path, typed.encode() + b"\n7315\n", ONE_RADIO)
    assert result.stdout == ONE_RADIO_LISTING + gbk(ADDRESS_PROMPT) + lines(f"未找到MAC地址为 {typed} 的设备。")
    assert result.returncode == FAILED
    assert not result.calls("BluetoothAuthenticateDevice")
    assert result.call_names()[-1] == "WSACleanup"


@pytest.mark.parametrize("code,message", [(code, words) for code, words in OUTCOME_OF_CODE.items() if code != 0])
def test_each_authentication_error_is_told_in_words(tmp_path, code, message):
    scenario = neighbourhood({"name": "D", "address": "0A:0B:0C:0D:0E:0F", "auth_result": code})
    result = btpair(tmp_path, b"0A:0B:0C:0D:0E:0F\n7315\n", scenario)
    assert result.stdout.endswith(gbk(CODE_PROMPT) + lines("您输入的配对码为: 7315", message))
    assert result.returncode == FAILED
    assert not result.calls("BluetoothUpdateDeviceRecord")


def test_a_wrong_code_is_a_failed_check(tmp_path):
    result = btpair(tmp_path, b"0A:0B:0C:0D:0E:0F\n0000\n", ONE_RADIO)
    assert result.stdout.endswith(lines("您输入的配对码为: 0000", WRONG_CODE))
    assert result.returncode == FAILED
    assert result.calls("BluetoothAuthenticateDevice")[0]["result"] == 1244


@pytest.mark.parametrize("pin,typed,result,message", [
    ("配对", gbk("配对"), 0, PAIRED),
    ("配对", gbk("配时"), 1244, WRONG_CODE),
    ("1234567890123456", b"1234567890123456", 0, PAIRED),
    ("12345678901234567", b"12345678901234567", 87, INVALID_PARAMETER),
    ("配对配对配对配对配对配对配对配对", gbk("配对配对配对配对配对配对配对配对"), 0, PAIRED),
    ("配对配对配对配对配对配对配对配对配", gbk("配对配对配对配对配对配对配对配对配"), 87, INVALID_PARAMETER),
])
def test_the_code_reaches_the_stack_as_the_characters_typed(tmp_path, pin, typed, result, message):
    scenario = neighbourhood({"name": "D", "address": "0A:0B:0C:0D:0E:0F", "pin": pin})
    run_ = btpair(tmp_path, b"0A:0B:0C:0D:0E:0F\n" + typed + b"\n", scenario)
    # The echo shows the code as typed, in the console's own bytes.
    assert run_.stdout.endswith(gbk("您输入的配对码为: ") + typed + b"\n" + lines(message))
    [auth] = run_.calls("BluetoothAuthenticateDevice")
    assert (auth["length"], auth["result"]) == (len(typed.decode("gbk")), result)
    assert auth["passkey"] == typed.decode("gbk")
    assert run_.returncode == (0 if result == 0 else FAILED)


def test_end_of_input_before_the_address_matches_no_device(tmp_path):
    result = btpair(tmp_path, b"", ONE_RADIO)
    assert result.stdout == ONE_RADIO_LISTING + gbk(ADDRESS_PROMPT) + lines("未找到MAC地址为  的设备。")
    assert result.returncode == FAILED


def test_end_of_input_before_the_code_passes_an_empty_code(tmp_path):
    result = btpair(tmp_path, b"00:0D:18:A1:02:5F", ONE_RADIO)
    assert result.stdout.endswith(gbk(CODE_PROMPT) + lines("您输入的配对码为: ", PAIRED))
    assert result.calls("BluetoothAuthenticateDevice")[0]["length"] == 0
    assert result.returncode == 0


def test_a_sockets_failure_ends_before_any_scan(tmp_path):
    result = btpair(tmp_path, b"", {"winsock_error": 10091, "radios": ONE_RADIO["radios"]})
    assert result.stdout == lines("初始化Winsock库失败")
    assert result.returncode == FAILED
    assert result.call_names() == ["WSAStartup"]


def test_without_a_radio_it_rescans_every_five_seconds_says_so_once_and_never_prompts(tmp_path):
    env = program_env(tmp_path, BTSIM_SCENARIO=write_neighbourhood(tmp_path, {"radios": []}))
    head = first_lines(BTPAIR, 4, env)
    received = head.lines
    assert [line for _, line in received] == [lines(RESCAN)] * 4
    # One line on standard error for the four scans, beside the simulated
    # library's notice; the dialogue stays as it is.
    said = [line for line in error_lines(head.stderr) if "没有找到本机的蓝牙适配器" in line]
    assert len(said) == 1 and "已插上、已打开" in said[0], head.stderr
    trace = read_trace(tmp_path / "trace.jsonl")
    sleeps = [entry for entry in trace if entry["call"] == "Sleep"]
    assert sleeps and all(entry["ms"] == 5000 for entry in sleeps)
    assert not [entry for entry in trace if entry["call"] == "BluetoothAuthenticateDevice"]


def test_two_radios_list_their_devices_in_turn(tmp_path):
    scenario = {"radios": [
        radio({"name": "A", "address": "0A:00:00:00:00:01"}, name="第一", address="00:00:00:00:00:01"),
        radio({"name": "B", "address": "0B:00:00:00:00:01"}, {"name": "", "address": "0B:00:00:00:00:02"},
              name="Second", address="00:00:00:00:00:02"),
    ]}
    result = btpair(tmp_path, b"0B:00:00:00:00:02\n1\n", scenario)
    assert result.stdout.startswith(lines(
        "[Local Device Name]:第一\t[Local Device Address]: 00:00:00:00:00:01", TITLE,
        "1 [Name]:A\t[Address]:0A:00:00:00:00:01",
        "[Local Device Name]:Second\t[Local Device Address]: 00:00:00:00:00:02", TITLE,
        "1 [Name]:B\t[Address]:0B:00:00:00:00:01",
        "2 [Name]:\t[Address]:0B:00:00:00:00:02",
        "找到蓝牙设备，继续配对操作。"))
    assert result.returncode == 0
    assert len(result.calls("CloseHandle")) == 2


def test_the_built_in_neighbourhood_pairs_its_phone(tmp_path):
    result = run(BTPAIR, tmp_path, b"A4:50:46:0B:3C:7E\n7315\n")
    assert gbk("1 [Name]:测试手机\t[Address]:A4:50:46:0B:3C:7E") in result.stdout
    assert result.returncode == 0


DEVICE_WITH = '{"radios": [{"address": "00:11:22:33:44:55", "devices": [{"address": "0A:0B:0C:0D:0E:0F", %s}]}]}'


@pytest.mark.parametrize("content,complaint", [
    (None, "cannot be read"),
    ("{", "not valid JSON"),
    ('{"radios": [{"address": "00:11:22:33:44"}]}', "应写成 00:1A:7D:DA:71:13 这样"),
    ('{"radio": []}', "有未知的键"),
    ('{"radios": [{"address": "00:11:22:33:44:55", "devices": [{"name": 5, "address": "00:11:22:33:44:55"}]}]}',
     "应为字符串"),
    (DEVICE_WITH % '"state": "bonded"', 'devices[0].state 应为 "unknown"、"remembered" 或 "paired"'),
    (DEVICE_WITH % '"in_range_from": 0', "devices[0].in_range_from 应为 1 到"),
    (DEVICE_WITH % '"in_range_from": 3, "in_range_until": 2', "in_range_until 应为 3 到"),
    (DEVICE_WITH % '"in_range_until": 1.5', "in_range_until 应为"),
    (DEVICE_WITH % '"class_of_device": "tablet"', "class_of_device 应为 0 到 16777215"),
    (DEVICE_WITH % '"class_of_device": 16777216', "class_of_device 应为"),
    ('{"radios": [{"address": "00:11:22:33:44:55", "manufacturer": 65536}]}',
     "radios[0].manufacturer 应为 0 到 65535 之间的整数"),
])
def test_an_unusable_neighbourhood_file_is_refused(tmp_path, content, complaint):
    path = tmp_path / "scenario.json"
    if content is not None:
        path.write_text(content)
    result = run(BTPAIR, tmp_path, b"", env=program_env(tmp_path, BTSIM_SCENARIO=path))
    assert result.returncode == 2
    assert result.stdout == b""
    [line] = error_lines(result.stderr)
    assert complaint in line and "BTSIM_SCENARIO" in line


@pytest.mark.parametrize("scale", ["abc", "-1", "1x"])
def test_an_unusable_time_scale_is_refused(tmp_path, scale):
    result = run(BTPAIR, tmp_path, b"", env=program_env(tmp_path, SIM_TIME_SCALE=scale))
    assert result.returncode == 2
    [line] = error_lines(result.stderr)
    assert "SIM_TIME_SCALE" in line


def test_control_characters_in_names_from_the_air_show_as_question_marks(tmp_path):
    scenario = neighbourhood(
        {"name": "Phone\r\n2 [Name]:Fake\t[Address]:11:22:33:44:55:66", "address": "0A:0B:0C:0D:0E:0F"},
        {"name": "\x1b]0;owned\x07\x7f\x85", "address": "00:0D:18:A1:02:5F"}, name="Bench\x1b[2J")
    result = btpair(tmp_path, b"0A:0B:0C:0D:0E:0F\n7315\n", scenario)
    assert result.stdout.startswith(lines(
        "[Local Device Name]:Bench?[2J\t[Local Device Address]: 00:1A:7D:DA:71:13",
        TITLE,
        "1 [Name]:Phone??2 [Name]:Fake?[Address]:11:22:33:44:55:66\t[Address]:0A:0B:0C:0D:0E:0F",
        "2 [Name]:?]0;owned???\t[Address]:00:0D:18:A1:02:5F",
        "找到蓝牙设备，继续配对操作。"))
    assert b"\x1b" not in result.stdout and b"\x07" not in result.stdout and b"\r" not in result.stdout
    assert result.returncode == 0


# What erases the count on an 80-column terminal: its width but the last
# column, so that what the operator typed ahead after the count goes too.
ERASED = b"\r" + b" " * 79 + b"\x1b[K\r"


def test_the_inquiry_counts_its_seconds_on_a_terminal_and_nowhere_else(tmp_path):
    env = program_env(tmp_path, BTSIM_SCENARIO=write_neighbourhood(tmp_path, ONE_RADIO))
    typed = b"0A:0B:0C:0D:0E:0F\n7315\n"

    terminal = Driven(BTPAIR, env, terminal="stderr")
    out, code = terminal.pipe_through(typed)
    err = terminal.seen
    piped = run(BTPAIR, tmp_path, typed, env=env)

    # Standard output is the dialogue, byte for byte, either way.
    assert (out, code) == (piped.stdout, 0)
    assert piped.stderr == b""
    # On the terminal: the count, then blanks that erase it (the terminal's
    # 80 columns but the last), and nothing else. With no simulated waiting
    # the inquiry takes no time, and says so.
    shown = gbk("\r正在搜索蓝牙设备… 0/0 秒")
    assert err.startswith(ERASED + shown)
    assert err.endswith(ERASED)
    assert err.replace(shown, b"").replace(ERASED, b"") == b""


def test_the_count_shows_the_inquiry_as_long_as_it_lasts(tmp_path):
    env = program_env(tmp_path, SIM_TIME_SCALE=1, SIM_INQUIRY_SCALE=0.05)
    terminal = Driven(BTPAIR, env, terminal="stderr")
    terminal.pipe_through(b"")
    assert gbk("\r正在搜索蓝牙设备… 0/2 秒") in terminal.seen
    assert b"/38" not in terminal.seen


def test_a_trace_that_fails_during_the_inquiry_ends_the_run_cleanly_on_a_line_of_its_own(tmp_path):
    trace = tmp_path / "trace.jsonl"
    first = run(BTPAIR, tmp_path, b"", env=program_env(tmp_path, SIM_TRACE=trace))
    before_the_inquiry = sum(len(line) + 1 for line in trace.read_text().splitlines()[:3])
    assert [r["call"] for r in first.trace[:4]][-1] == "BluetoothFindFirstDevice"
    trace.unlink()

    def small_files():
        # The trace can hold the records before the inquiry and no more.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (before_the_inquiry, before_the_inquiry))

    env = program_env(tmp_path, SIM_TIME_SCALE=0.05, SIM_TRACE=trace)
    terminal = Driven(BTPAIR, env, preexec_fn=small_files, terminal="stderr")
    _, code = terminal.pipe_through(b"")
    err = terminal.seen

    assert code == 2
    assert b"terminate called" not in err
    # The count was showing; the error erased it and stands on its own line.
    shown, _, rest = err.partition(ERASED + b"btpair: ")
    assert gbk("正在搜索蓝牙设备…") in shown
    assert b"SIM_TRACE" in rest.split(b"\n")[0]


def test_a_device_switched_on_late_is_found_by_a_rescan_and_paired(tmp_path):
    result = btpair(tmp_path, neighbourhoods.LATE_TYPED, neighbourhoods.LATE)
    assert result.stdout == neighbourhoods.LATE_OUTPUT
    assert result.returncode == 0
    assert [entry["ms"] for entry in result.calls("Sleep")] == [5000]
    assert [entry["device"] for entry in result.calls("BluetoothFindFirstDevice")] == [None, "A4:50:46:0B:3C:7E"]


def test_devices_known_before_the_start_are_listed_out_of_range_and_not_paired_again(tmp_path):
    result = btpair(tmp_path, neighbourhoods.ALREADY_PAIRED_TYPED, neighbourhoods.ALREADY_PAIRED)
    assert result.stdout == neighbourhoods.ALREADY_PAIRED_OUTPUT
    assert result.returncode == FAILED
    assert result.calls("BluetoothAuthenticateDevice")[0]["result"] == 259
    remembered = btpair(tmp_path, neighbourhoods.REMEMBERED_TYPED, neighbourhoods.ALREADY_PAIRED)
    assert remembered.stdout.endswith(neighbourhoods.REMEMBERED_LAST_LINE)
    assert remembered.returncode == FAILED



def test_ctrl_c_during_the_inquiry_leaves_no_count_behind(tmp_path):
    # btpair on a terminal of its own, as an operator starts it; Ctrl+C
    # while the count shows.
    env = program_env(tmp_path, SIM_TIME_SCALE=1, SIM_INQUIRY_SCALE=0.1)
    terminal = Driven(BTPAIR, env, terminal="all")
    assert terminal.expect(gbk("秒")), terminal.seen
    terminal.type(b"\x03")
    assert terminal.finish() == -signal.SIGINT
    shown = visible_last_line(terminal.seen.decode("gbk"))
    # Nothing of the count; at most the terminal's own echo of the key.
    assert shown.strip() in ("", "^C"), repr(shown)


def test_ctrl_c_at_a_prompt_leaves_the_cursor_on_a_new_line(tmp_path):
    env = program_env(tmp_path, BTSIM_SCENARIO=write_neighbourhood(tmp_path, ONE_RADIO))
    terminal = Driven(BTPAIR, env, terminal="all")
    assert terminal.expect(gbk(ADDRESS_PROMPT)), terminal.seen
    terminal.type(b"\x03")
    assert terminal.finish() == -signal.SIGINT
    # After the prompt, at most the terminal's echo of the key, then a line
    # end: the shell's prompt starts a line of its own.
    after = terminal.seen.split(gbk(ADDRESS_PROMPT))[-1]
    assert after in (b"\r\n", b"^C\r\n"), after


def test_text_typed_ahead_during_the_inquiry_never_stands_on_a_count_line(tmp_path):
    env = program_env(tmp_path, BTSIM_SCENARIO=write_neighbourhood(tmp_path, ONE_RADIO), SIM_TIME_SCALE=1,
                      SIM_INQUIRY_SCALE=0.05)
    terminal = Driven(BTPAIR, env, terminal="all")
    assert terminal.expect(gbk("秒")), terminal.seen
    # Text nearly to the end of the terminal's 80 columns, longer than the
    # listing's next line, typed without Enter: it waits for the prompt.
    terminal.type(b"z" * 50)
    assert terminal.expect(gbk(ADDRESS_PROMPT + "z" * 50), timeout=30), terminal.seen
    terminal.kill()
    shown = [visible_last_line(part) for part in terminal.seen.decode("gbk").split("\n")]
    assert not [line for line in shown if "秒" in line], shown
    assert [line for line in shown if "zz" in line] == [ADDRESS_PROMPT + "z" * 50], shown


@pytest.mark.parametrize("ahead, after", [
    # Typed with Enter during the count: the whole answer.
    (b"0A:0B:0C:0D:0E:0F\r", b""),
    # Typed in part during the count, the rest at the prompt.
    (b"0A:0B:0C", b":0D:0E:0F\r"),
    # Typed wrong during the count and put right with the erase key.
    (b"0A:0B:0C:0D:0E:0X\x7fF\r", b""),
])
def test_what_is_typed_during_the_count_shows_after_the_prompt_it_answers(tmp_path, ahead, after):
    # As a Windows console shows typed-ahead text: at the read, after its
    # prompt; never on the count line.
    env = program_env(tmp_path, SIM_TIME_SCALE=0.05, SIM_INQUIRY_SCALE=0.05,
                      BTSIM_SCENARIO=write_neighbourhood(tmp_path, ONE_RADIO))
    terminal = Driven(BTPAIR, env, terminal="all")
    assert terminal.expect(gbk("正在搜索蓝牙设备…")), terminal.seen
    terminal.type(ahead)
    assert terminal.expect(gbk(ADDRESS_PROMPT), timeout=30), terminal.seen
    terminal.type(after)
    assert terminal.expect(gbk(CODE_PROMPT), timeout=30), terminal.seen
    terminal.type(b"7315\r")
    assert terminal.finish() == 0, terminal.seen
    screen = terminal.seen.decode("gbk")
    before_the_prompt, _, answered = screen.partition(ADDRESS_PROMPT)
    count = before_the_prompt.partition("1 [Name]:")[0]
    assert "正在搜索蓝牙设备" in count and "0A" not in count, repr(count)
    assert answered.startswith("0A:0B:0C:0D:0E:0F\r\n"), repr(answered)


def test_a_terminal_narrowed_and_widened_during_the_count_keeps_no_count_text(tmp_path):
    # The terminal as a terminal emulator draws it: narrowed to 20 columns
    # during the count (which cuts the line) and widened again; the count's
    # lines then never leave a piece of an earlier one standing.
    env = program_env(tmp_path, SIM_TIME_SCALE=1, SIM_INQUIRY_SCALE=0.1)
    terminal = Driven(BTPAIR, env, terminal="all")
    screen = pyte.Screen(80, 24)
    stream = pyte.Stream(screen)
    decoder = codecs.getincrementaldecoder("gbk")("replace")
    fed = 0

    def feed():
        nonlocal fed
        stream.feed(decoder.decode(terminal.seen[fed:]))
        fed = len(terminal.seen)

    def resize(columns):
        fcntl.ioctl(terminal.child.child_fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        screen.resize(24, columns)

    try:
        for columns in (20, 80):
            assert terminal.expect(gbk("秒")), terminal.seen
            feed()
            resize(columns)
            # The next count, drawn at the new width.
            assert terminal.expect(gbk("秒")), terminal.seen
            feed()
            row = screen.display[screen.cursor.y].rstrip()
            assert re.fullmatch(r"(正在搜索蓝牙设备… )?\d+/\d+ 秒", row), (columns, row)
        assert terminal.expect(gbk(ADDRESS_PROMPT), timeout=30), terminal.seen
        feed()
        assert not [row for row in screen.display if "秒" in row], screen.display
    finally:
        terminal.kill()
