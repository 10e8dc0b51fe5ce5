"""The Windows programs under Wine: btpair.exe on Wine's Bluetooth (which has
no radio) and on the simulated bthprops.cpl beside it, and the bench tools
with the simulated stage's axisdrive.dll beside them, real cmd.exe pipes and
pauses, and a fake adb.cmd."""

import json
import os
import re
import resource
import shutil
import signal
import subprocess
from pathlib import Path

import pytest

import neighbourhoods
import bluetooth_contract_run as contract
from focus_profiles import PROFILES
from program_driver import Driven
from support import (BIN, clean_env, error_lines, first_lines, gbk, project_version, visible_last_line, wait_for,
                     windows_path)
from trace_records import read_trace

WINE = os.environ.get("WINE", "wine")
SIM = Path(os.environ.get("BENCHRIG_SIMULATED_DIR", BIN.parent / "simulated"))
# The Linux build of the same sources, which btpair.exe must match.
HOST_BIN = Path(os.environ.get("BENCHRIG_HOST_BIN", Path(__file__).resolve().parents[2] / "build" / "host" / "bin"))
CRLF = "\r\n"
# What Wine's cmd prints for "pause"; it ends without a line end.
WINE_PAUSE = re.compile(rb"Press any key to continue\.\.\. ?")


def wine_env(tmp_path: Path, **settings) -> dict:
    env = clean_env(LANG="C", LC_ALL="C", SIM_TRACE=windows_path(tmp_path / "trace.jsonl"))
    env.update(settings)
    return env


def station(tmp_path: Path, program: str, library="axisdrive.dll") -> Path:
    """A station folder: the program with a simulated library beside it."""
    folder = tmp_path / "station"
    folder.mkdir(exist_ok=True)
    shutil.copy(BIN / program, folder)
    shutil.copy(SIM / library, folder)
    return folder / program


def recording_adb_cmd(tmp_path: Path) -> Path:
    """A folder with an adb.cmd that notes each command line it is given in
    a file of its own in tmp_path/adb_calls, named after the line: the
    programs start their commands at once, and two cmd appending to one file
    at the same time lose a line to a sharing violation."""
    tools = tmp_path / "tools"
    tools.mkdir()
    calls = tmp_path / "adb_calls"
    calls.mkdir()
    # (The space before ">": "... 1>" would be a redirection of output 1.)
    (tools / "adb.cmd").write_bytes("\r\n".join([
        "@echo off", 'set "line=%*"', 'set "name=%line:/=_%"',
        f'echo %* > "{windows_path(calls)}\\%name%.call"', ""]).encode())
    return tools


def adb_calls(tmp_path: Path, expected: int, timeout=20) -> list:
    """The command lines that adb.cmd was given, sorted, once `expected` are
    written whole: the programs do not wait for their commands."""
    def texts():
        return [path.read_text() for path in sorted((tmp_path / "adb_calls").glob("*.call"))]

    def whole():
        written = texts()
        return len(written) >= expected and all(text.endswith("\n") for text in written)

    wait_for(whole, timeout=timeout)
    return sorted(text.strip() for text in texts())


def test_btpair_exe_without_a_radio_rescans_every_five_seconds_and_says_so_once(tmp_path):
    # On Wine's own bthprops.cpl (the rehearsal library forgotten, or
    # WINEDLLOVERRIDES), which has no radio.
    head = first_lines([WINE, str(BIN / "btpair.exe")], 2, wine_env(tmp_path, WINEDEBUG="-all"), timeout=60,
                       end=b"\r\n")
    received = head.lines
    assert [line for _, line in received] == [gbk("没有找到蓝牙设备，正在重新扫描..." + CRLF)] * 2
    assert 4.5 <= received[1][0] - received[0][0] <= 8
    [line] = error_lines(head.stderr)
    assert "没有找到本机的蓝牙适配器" in line and "WINEDLLOVERRIDES=bthprops.cpl=n,b" in line


# A small neighbourhood: a Chinese name, a name with a character GBK cannot
# show, a code in Chinese, and devices that answer 1223 and 1460.
REHEARSAL = neighbourhoods.neighbourhood(
    {"name": "测试手机", "address": "A4:50:46:0B:3C:7E", "pin": "7315"},
    {"name": "Thaiก设备", "address": "00:0D:18:A1:02:5F", "pin": "配对"},
    {"name": "Cancels", "address": "00:00:00:00:00:01", "auth_result": 1223},
    {"name": "Slow", "address": "00:00:00:00:00:02", "auth_result": 1460}, name="测试台")

# Every character of the BMP but NUL and the surrogates, as device names of
# 240 characters each (the private-use ones among them, which code page 936
# maps to its user-defined bytes); the first device is paired with a code of
# bytes that code page 936 maps in its own way (0xFF, the euro sign 0x80, a
# user-defined pair) or that start a character with no valid second byte.
EVERY_CHARACTER = [chr(c) for c in range(1, 0x10000) if not 0xD800 <= c <= 0xDFFF]
EVERY_NAME = neighbourhoods.neighbourhood(*(
    {"name": "".join(EVERY_CHARACTER[k:k + 240]), "address": f"00:00:00:00:{k // 240 // 256:02X}:{k // 240 % 256:02X}",
     "pin": "1"} for k in range(0, len(EVERY_CHARACTER), 240)))
UNDEFINED_BYTES_TYPED = b"00:00:00:00:00:00\n\xff\x80A\xa3\xa0\x81\x7f\xfe\n"

# (case, neighbourhood, what is typed, the output known beforehand or None)
PAIRINGS = [
    ("every character as a name, undefined bytes typed", EVERY_NAME, UNDEFINED_BYTES_TYPED, None),
    ("right code", REHEARSAL, gbk("A4:50:46:0B:3C:7E\n7315\n"), None),
    ("wrong code", REHEARSAL, gbk("A4:50:46:0B:3C:7E\n0000\n"), None),
    ("GBK code", REHEARSAL, gbk("00:0D:18:A1:02:5F\n配对\n"), None),
    ("cancelled", REHEARSAL, gbk("00:00:00:00:00:01\n1\n"), None),
    ("timed out", REHEARSAL, gbk("00:00:00:00:00:02\n1\n"), None),
    ("unknown address", REHEARSAL, gbk("11:22:33:44:55:66\n7315\n"), None),
    # One real 5 s wait: Sleep is Windows' own, no setting shortens it.
    ("found by a rescan", neighbourhoods.LATE, neighbourhoods.LATE_TYPED, neighbourhoods.LATE_OUTPUT),
    ("already paired", neighbourhoods.ALREADY_PAIRED, neighbourhoods.ALREADY_PAIRED_TYPED, neighbourhoods.ALREADY_PAIRED_OUTPUT),
]


def bluetooth_calls(trace_file: Path):
    """The Bluetooth calls of a trace; the kernel's and the sockets' are the
    system's on Windows."""
    return [entry for entry in read_trace(trace_file) if entry["call"].startswith("Bluetooth")]


@pytest.mark.parametrize("case,neighbourhood,typed,expected", PAIRINGS, ids=[row[0] for row in PAIRINGS])
def test_btpair_exe_on_the_simulated_library_talks_as_the_linux_build(tmp_path, case, neighbourhood, typed, expected):
    assert (HOST_BIN / "btpair").is_file(), f"build the host preset first: {HOST_BIN / 'btpair'} is missing"
    scenario = neighbourhoods.write_neighbourhood(tmp_path, neighbourhood)

    linux_dir = tmp_path / "linux"
    linux_dir.mkdir()
    linux_env = clean_env(SIM_TIME_SCALE=0, BTSIM_SCENARIO=scenario, SIM_TRACE=linux_dir / "trace.jsonl")
    linux = subprocess.run([str(HOST_BIN / "btpair")], input=typed, capture_output=True, env=linux_env, timeout=60)

    exe = station(tmp_path, "btpair.exe", "bthprops.cpl")
    env = wine_env(tmp_path, BTSIM_SCENARIO=windows_path(scenario), SIM_TIME_SCALE="0",
                   WINEDLLOVERRIDES="bthprops.cpl=n,b")
    windows = subprocess.run([WINE, str(exe)], input=typed, capture_output=True, env=env, timeout=120)

    assert windows.stdout.replace(b"\r\n", b"\n") == linux.stdout
    assert windows.returncode == linux.returncode
    assert linux.stderr == b""
    [notice] = error_lines(windows.stderr)
    assert "正在使用模拟的蓝牙（simulated Bluetooth）" in notice and "neighbourhood.json" in notice
    assert bluetooth_calls(tmp_path / "trace.jsonl") == bluetooth_calls(linux_dir / "trace.jsonl")
    if expected is not None:
        assert linux.stdout == expected


@pytest.mark.parametrize("mode", contract.MODES)
def test_the_simulated_library_holds_the_contract(tmp_path, mode):
    program = station(tmp_path, "bluetooth_contract.exe", "bthprops.cpl")
    env = wine_env(tmp_path, BTSIM_SCENARIO=windows_path(contract.NEIGHBOURHOOD), SIM_TIME_SCALE=contract.MODES[mode],
                   WINEDLLOVERRIDES="bthprops.cpl=n,b")
    done = subprocess.run([WINE, str(program), mode], capture_output=True, env=env, timeout=120)
    contract.assert_every_check_held(done)
    # Against the simulated library, not Wine's own bthprops.
    assert "正在使用模拟的蓝牙（simulated Bluetooth）" in done.stderr.decode("gbk")


@pytest.mark.parametrize("profile", PROFILES)
def test_focus_test_exe_runs_the_sweep_on_the_simulator(tmp_path, profile):
    moves, label = PROFILES[profile]["moves"], PROFILES[profile]["label"]
    exe = station(tmp_path, f"benchrig_{profile}.exe")
    config = tmp_path / "stage.json"
    config.write_text(json.dumps({"busy_polls": 1}))
    env = wine_env(tmp_path, STAGESIM_CONFIG=windows_path(config), WINEPATH=windows_path(recording_adb_cmd(tmp_path)))
    done = subprocess.run([WINE, str(exe)], input=b"\n\n\n", capture_output=True, env=env, timeout=120)

    assert len(WINE_PAUSE.findall(done.stdout)) == 3
    assert WINE_PAUSE.sub(b"", done.stdout) == gbk(CRLF.join([
        "连接端口:0", "初始化:0", "回原点:0",
        f"{label},移动到最远距离 ", "state: 1",
        f"{label},请开启开启logcat ",
        f"{label},请结束logcat ",
        "已回到最远点 "]) + CRLF)
    assert done.returncode == 0
    # A rehearsal says so, once, where the dialogue cannot show it.
    [notice] = error_lines(done.stderr)
    assert "正在使用模拟的平台（simulated stage）" in notice and "stage.json" in notice
    trace = read_trace(tmp_path / "trace.jsonl")
    assert [e["axes"] for e in trace if e["call"] == "mc_absolute_move"] == moves
    assert [e["port"] for e in trace if e["call"] == "mc_init"] == ["COM8"]
    # The commands run on their own; the last ones may still be writing.
    assert adb_calls(tmp_path, 4) == sorted(["root", "logcat -G 256M", "shell setprop vendor.debug.camera.af.fullsweep 1",
                                "shell am start com.example.focusprobe/.Camera2"])


def test_jog_exe_moves_to_each_typed_set_and_ends_at_end_of_input(tmp_path):
    exe = station(tmp_path, "benchrig_jog.exe")
    done = subprocess.run([WINE, str(exe)], input=b"1 2 3\n-4.5 x\n0.25 6\n", capture_output=True,
                          env=wine_env(tmp_path), timeout=60)
    assert done.returncode == 0
    assert gbk("光源轴坐标: -4.5,中继镜坐标: 0.25,平台坐标: 6" + CRLF) in done.stdout
    assert gbk("输入无效，请输入数字" + CRLF) in done.stdout
    trace = read_trace(tmp_path / "trace.jsonl")
    assert [e["axes"] for e in trace if e["call"] == "mc_absolute_move"] == [[1, 2, 3], [-4.5, 0.25, 6]]
    assert [e["port"] for e in trace if e["call"] == "mc_init"] == ["COM6"]


SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "bthprops.cpl"}


@pytest.mark.parametrize("program,extra", [
    ("btpair.exe", set()), ("benchrig_near.exe", {"axisdrive.dll"}),
    ("benchrig_far.exe", {"axisdrive.dll"}), ("benchrig_jog.exe", {"axisdrive.dll"}),
])
def test_each_exe_is_a_64_bit_console_program_needing_only_system_dlls(program, extra):
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(BIN / program)], capture_output=True,
                             text=True, check=True).stdout
    assert "file format pei-x86-64" in headers
    assert re.search(r"^Subsystem\s+00000003\s+\(Windows CUI\)", headers, re.M)
    imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
    assert imports <= SYSTEM_DLLS | extra, imports - SYSTEM_DLLS
    assert extra <= imports


@pytest.mark.parametrize("program,library", [
    ("btpair.exe", "bthprops.cpl"), ("benchrig_near.exe", "axisdrive.dll"),
    ("benchrig_far.exe", "axisdrive.dll"), ("benchrig_jog.exe", "axisdrive.dll"),
])
def test_exe_arguments_answer_or_are_refused_without_a_platform_call(tmp_path, program, library):
    exe = station(tmp_path, program, library)
    name = program[:-len(".exe")]
    env = wine_env(tmp_path, WINEDLLOVERRIDES="bthprops.cpl=n,b", WINEPATH=windows_path(recording_adb_cmd(tmp_path)))
    for arguments, code, expected in [(["/?"], 0, f"用法：{name} [--help | --version]"),
                                      (["--version"], 0, f"{name} {project_version()}"), (["--bogus"], 2, "")]:
        done = subprocess.run([WINE, str(exe)] + arguments, input=b"\n\n\n", capture_output=True, env=env,
                              timeout=60)
        assert done.returncode == code, arguments
        if code == 0:
            assert done.stdout.startswith(gbk(expected + CRLF)) and done.stderr == b"", arguments
        else:
            assert done.stdout == b"" and f"{name} --help".encode() in done.stderr
    # Not even the simulated library was called: it says so at its first call.
    assert read_trace(tmp_path / "trace.jsonl") == []
    assert adb_calls(tmp_path, 0) == []


def test_a_trace_that_cannot_be_opened_is_told_in_the_systems_words(tmp_path):
    exe = station(tmp_path, "benchrig_jog.exe")
    env = wine_env(tmp_path, SIM_TRACE=windows_path(tmp_path / "missing" / "trace.jsonl"))
    done = subprocess.run([WINE, str(exe)], input=b"", capture_output=True, env=env, timeout=60)
    assert done.returncode == 2
    [line] = [l for l in error_lines(done.stderr) if "SIM_TRACE" in l]
    assert line.startswith("benchrig_jog: ")
    # Words and the number, not a bare number.
    assert re.search(r"cannot be opened for appending）：[A-Za-z][^(]* \(3\)$", line), line


def test_on_a_console_the_chinese_reads_right_whatever_its_code_page(tmp_path):
    # A UTF-8 terminal, no code page 936 anywhere: Wine's console shows the
    # program's UTF-16 in the terminal's own encoding.
    exe = station(tmp_path, "btpair.exe", "bthprops.cpl")
    env = wine_env(tmp_path, LANG="C.UTF-8", LC_ALL="C.UTF-8", SIM_TIME_SCALE="0",
                   WINEDLLOVERRIDES="bthprops.cpl=n,b")
    terminal = Driven([WINE, str(exe)], env, terminal="all")
    terminal.expect("请输入要配对的设备MAC地址：".encode(), timeout=60)
    terminal.kill()
    screen = terminal.seen
    text = screen.decode("utf-8", "replace")
    assert "[Local Device Name]:测试台蓝牙适配器" in text
    assert "1 [Name]:测试手机" in text and "找到蓝牙设备，继续配对操作。" in text


def test_settings_that_cannot_act_under_windows_are_said_in_the_notice(tmp_path):
    scenario = neighbourhoods.write_neighbourhood(tmp_path, {"winsock_error": 10091, "radios": []})
    exe = station(tmp_path, "btpair.exe", "bthprops.cpl")
    env = wine_env(tmp_path, BTSIM_SCENARIO=windows_path(scenario), SIM_TIME_SCALE="0",
                   WINEDLLOVERRIDES="bthprops.cpl=n,b")
    head = first_lines([WINE, str(exe)], 1, env, timeout=60, end=b"\r\n")
    # The system's WSAStartup succeeds: the program goes on to scan.
    assert head.lines[0][1] == gbk("没有找到蓝牙设备，正在重新扫描...\r\n")
    [notice, no_radio] = error_lines(head.stderr)
    assert "没有找到本机的蓝牙适配器" in no_radio
    # The simulated library is loaded: the hint is about its neighbourhood,
    # not about where the file goes.
    assert "虚拟环境里没有适配器" in no_radio and "放在 btpair.exe 旁边" not in no_radio, no_radio
    assert "winsock_error 10091 在这里不起作用" in notice
    assert "SIM_TIME_SCALE 只作用于模拟的查询" in notice


def test_a_trace_that_fails_during_the_inquiry_ends_cleanly_on_a_line_of_its_own(tmp_path):
    # The wineserver is up already: the file size limit is btpair's alone.
    trace = tmp_path / "trace.jsonl"
    exe = station(tmp_path, "btpair.exe", "bthprops.cpl")
    env = wine_env(tmp_path, LANG="C.UTF-8", LC_ALL="C.UTF-8", SIM_TIME_SCALE="0.05", SIM_TRACE=windows_path(trace),
                   WINEDLLOVERRIDES="bthprops.cpl=n,b")
    # Room for the records before the inquiry's (radio search and query).
    room = 135

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (room, room))

    terminal = Driven([WINE, str(exe)], env, preexec_fn=small_files, terminal="all")
    code = terminal.finish()
    screen = terminal.seen
    # Wine's console draws with escape sequences, spaces among them.
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", screen.decode("utf-8", "replace")).replace(" ", "")
    assert code == 2
    assert "terminatecalled" not in text
    [line] = [l for l in re.split(r"[\r\n]", text) if "SIM_TRACE" in l]
    assert line.startswith("btpair:设置SIM_TRACE"), line


def test_the_count_shows_the_rehearsals_real_inquiry_length(tmp_path):
    # A rehearsal at a tenth of the time: its inquiry takes 3.84 s, not 38.4.
    exe = station(tmp_path, "btpair.exe", "bthprops.cpl")
    env = wine_env(tmp_path, LANG="C.UTF-8", LC_ALL="C.UTF-8", SIM_TIME_SCALE="0.1",
                   WINEDLLOVERRIDES="bthprops.cpl=n,b")
    terminal = Driven([WINE, str(exe)], env, terminal="all")
    assert terminal.expect("秒".encode(), timeout=60), terminal.seen
    terminal.type(b"\x03")
    terminal.finish()
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", terminal.seen.decode("utf-8", "replace")).replace(" ", "")
    assert re.search(r"\d/4秒", text), text


def test_ctrl_c_during_the_inquiry_leaves_no_count_behind(tmp_path):
    exe = station(tmp_path, "btpair.exe", "bthprops.cpl")
    env = wine_env(tmp_path, LANG="C.UTF-8", LC_ALL="C.UTF-8", SIM_TIME_SCALE="1", SIM_INQUIRY_SCALE="0.1",
                   WINEDLLOVERRIDES="bthprops.cpl=n,b")
    terminal = Driven([WINE, str(exe)], env, terminal="all")
    assert terminal.expect("秒".encode(), timeout=60), terminal.seen
    terminal.type(b"\x03")
    # Wine ends an interrupted console program with 0 (Windows: 0xC000013A).
    terminal.finish()
    shown = visible_last_line(terminal.seen.decode("utf-8", "replace"))
    # Nothing of the count; at most the terminal's own echo of the key.
    assert shown.strip() in ("", "^C"), repr(shown)
