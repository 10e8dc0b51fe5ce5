"""The Windows programs under Wine: btpair.exe on Wine's Bluetooth (which has
no radio), and the bench tools with the stage simulator's axisdrive.dll
beside them, real cmd.exe pipes and pauses, and a fake adb.cmd."""

import json
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from support import BIN, first_lines, gbk, read_trace

WINE = os.environ.get("WINE", "wine")
SIM = Path(os.environ.get("BENCHRIG_SIM", BIN.parent / "sim"))
CRLF = "\r\n"
# What Wine's cmd prints for "pause"; it ends without a line end.
WINE_PAUSE = re.compile(rb"Press any key to continue\.\.\. ?")


def windows_path(path: Path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def wine_env(tmp_path: Path, **settings) -> dict:
    env = {k: v for k, v in os.environ.items() if not k.startswith(("SIM_", "BTSIM_", "STAGESIM_"))}
    env.update({"LANG": "C", "LC_ALL": "C", "SIM_TRACE": windows_path(tmp_path / "trace.jsonl")})
    env.update(settings)
    return env


def station(tmp_path: Path, program: str) -> Path:
    """A station folder: the program with the simulator's axisdrive.dll beside it."""
    folder = tmp_path / "station"
    folder.mkdir(exist_ok=True)
    shutil.copy(BIN / program, folder)
    shutil.copy(SIM / "axisdrive.dll", folder)
    return folder / program


def fake_adb(tmp_path: Path) -> Path:
    tools = tmp_path / "tools"
    tools.mkdir()
    (tools / "adb.cmd").write_bytes(f"@echo %* >> {windows_path(tmp_path / 'adb.log')}\r\n".encode())
    return tools


def test_btpair_exe_without_a_radio_rescans_every_five_seconds(tmp_path):
    received = first_lines([WINE, str(BIN / "btpair.exe")], 2, wine_env(tmp_path), timeout=60, end=b"\r\n").lines
    assert [line for _, line in received] == [gbk("没有找到蓝牙设备，正在重新扫描..." + CRLF)] * 2
    assert 4.5 <= received[1][0] - received[0][0] <= 8


@pytest.mark.parametrize("profile,moves,label", [
    ("near", [[500, 80, 0], [500, 80, 110], [0, 0, 0]], "近景测试"),
    ("far", [[0, 0, 0], [0, 0, 130], [0, 0, 0]], "远景测试"),
])
def test_focus_test_exe_runs_the_sweep_on_the_simulator(tmp_path, profile, moves, label):
    exe = station(tmp_path, f"benchrig_{profile}.exe")
    config = tmp_path / "stage.json"
    config.write_text(json.dumps({"busy_polls": 1}))
    env = wine_env(tmp_path, STAGESIM_CONFIG=windows_path(config), WINEPATH=windows_path(fake_adb(tmp_path)))
    done = subprocess.run([WINE, str(exe)], input=b"\n\n\n", capture_output=True, env=env, timeout=120)

    assert len(WINE_PAUSE.findall(done.stdout)) == 3
    assert WINE_PAUSE.sub(b"", done.stdout) == gbk(CRLF.join([
        "连接端口:0", "初始化:0", "回原点:0",
        f"{label},移动到最远距离 ", "state: 1",
        f"{label},请开启开启logcat ",
        f"{label},请结束logcat ",
        "已回到最远点 "]) + CRLF)
    assert done.returncode == 0
    trace = read_trace(tmp_path / "trace.jsonl")
    assert [e["axes"] for e in trace if e["call"] == "mc_absolute_move"] == moves
    assert [e["port"] for e in trace if e["call"] == "mc_init"] == ["COM8"]
    adb_calls = sorted(line.strip() for line in (tmp_path / "adb.log").read_text().splitlines())
    assert adb_calls == sorted(["root", "logcat -G 256M", "shell setprop vendor.debug.camera.af.fullsweep 1",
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
