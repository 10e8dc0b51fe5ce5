"""The release zip: builds it, unpacks it and runs what an operator would."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import zipfile
from pathlib import Path

import pefile
import pytest

import bluetooth_contract_run as contract
import support
from focus_profiles import PROFILES
from program_driver import Driven
from support import ROOT, copy_of_the_tree, error_lines, first_lines, gbk, windows_path
from trace_records import read_trace

BUILD = Path(os.environ["BENCHRIG_BUILD_DIR"])
DIST = Path(os.environ["BENCHRIG_DIST_DIR"])
VERSION = os.environ["BENCHRIG_VERSION"]
WINE = os.environ.get("WINE", "wine")
NAME = f"benchrig-station-{VERSION}-win64"
PROGRAMS = [f"{program}.exe" for program in support.PROGRAMS]


@pytest.fixture(scope="module")
def unpacked(tmp_path_factory):
    subprocess.run(["cmake", "--build", str(BUILD), "--target", "package"], check=True, capture_output=True,
                   timeout=600)
    archive = DIST / f"{NAME}.zip"
    target = tmp_path_factory.mktemp("unpacked")
    with zipfile.ZipFile(archive) as zipped:
        zipped.extractall(target)
    return target / NAME


def test_the_package_holds_the_programs_the_guide_the_sums_and_the_simulator_apart(unpacked):
    files = sorted(str(p.relative_to(unpacked)) for p in unpacked.rglob("*") if p.is_file())
    assert files == sorted(PROGRAMS + ["README.txt", "SHA256SUMS", "simulator/README.txt", "simulator/axisdrive.dll",
                                       "simulator/bthprops.cpl", "simulator/neighbourhood-example.json",
                                       "simulator/adb.cmd", "tools/bluetooth_contract.exe",
                                       "tools/probe_neighbourhood.json"])


def test_the_guide_names_every_setting_and_the_shipped_example(unpacked):
    guide = (unpacked / "README.txt").read_text(encoding="utf-8-sig")
    for name in ("BTSIM_SCENARIO", "SIM_TIME_SCALE", "SIM_INQUIRY_SCALE", "SIM_TRACE", "STAGESIM_CONFIG",
                 "neighbourhood-example.json", "adb.cmd"):
        assert guide.count(name) >= 2, f"{name} in both languages"
    example = json.loads((unpacked / "simulator" / "neighbourhood-example.json").read_text(encoding="utf-8"))
    assert [d["address"] for d in example["radios"][0]["devices"]] == [
        "A4:50:46:0B:3C:7E", "00:0D:18:A1:02:5F", "5C:F3:70:09:AE:01", "00:0D:18:A1:02:60", "A4:50:46:0B:3C:80"]


def test_the_checksums_match_every_file(unpacked):
    listed = {}
    for line in (unpacked / "SHA256SUMS").read_text().splitlines():
        digest, name = line.split("  ", 1)
        listed[name] = digest
    others = {str(p.relative_to(unpacked)) for p in unpacked.rglob("*") if p.is_file()} - {"SHA256SUMS"}
    assert set(listed) == others
    for name, digest in listed.items():
        assert hashlib.sha256((unpacked / name).read_bytes()).hexdigest() == digest, name


def version_resource(exe: Path):
    """The fixed file version and the string values of a PE's version resource."""
    pe = pefile.PE(str(exe), fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    fixed = pe.VS_FIXEDFILEINFO[0]
    strings = {}
    for group in pe.FileInfo:
        for info in group:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    return (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16), strings


@pytest.mark.parametrize("program", PROGRAMS)
def test_each_program_carries_the_project_version_and_is_stripped(unpacked, program):
    exe = unpacked / program
    fixed, strings = version_resource(exe)
    assert ".".join(map(str, fixed)) == VERSION
    assert strings["ProductVersion"] == strings["FileVersion"] == VERSION
    assert strings["ProductName"] == "Benchrig station tools"
    assert strings["FileDescription"]
    sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", str(exe)], capture_output=True, text=True,
                              check=True).stdout
    assert ".debug" not in sections


def test_the_unpacked_btpair_rescans_without_a_radio(unpacked, tmp_path):
    env = dict(os.environ, LANG="C", LC_ALL="C")
    received = first_lines([WINE, str(unpacked / "btpair.exe")], 1, env, timeout=60, end=b"\r\n").lines
    assert received[0][1] == gbk("没有找到蓝牙设备，正在重新扫描...\r\n")


def rehearsal_station(unpacked: Path, tmp_path: Path, library: str) -> Path:
    """The unpacked package copied, with the simulated `library` beside the
    programs, as the guide says to rehearse."""
    station = tmp_path / "station"
    shutil.copytree(unpacked, station)
    shutil.copy(station / "simulator" / library, station)
    return station


def test_the_unpacked_near_test_runs_with_the_simulator_beside_it(unpacked, tmp_path):
    station = rehearsal_station(unpacked, tmp_path, "axisdrive.dll")
    config = tmp_path / "stage.json"
    config.write_text(json.dumps({"busy_polls": 0}))
    # The guide's way to rehearse without a phone: simulator\ first on PATH.
    env = dict(os.environ, LANG="C", LC_ALL="C", WINEPATH=windows_path(station / "simulator"),
               STAGESIM_CONFIG=windows_path(config), SIM_TRACE=windows_path(tmp_path / "trace.jsonl"))
    done = subprocess.run([WINE, str(station / "benchrig_near.exe")], input=b"\n\n\n", capture_output=True, env=env,
                          timeout=120)
    assert done.returncode == 0
    assert gbk("已回到最远点 \r\n") in done.stdout
    # The stand-in adb says nothing: standard error is the simulator's notice.
    [notice] = error_lines(done.stderr)
    assert "正在使用模拟的平台（simulated stage）" in notice
    moves = [e["axes"] for e in read_trace(tmp_path / "trace.jsonl") if e["call"] == "mc_absolute_move"]
    assert moves == PROFILES["near"]["moves"]


def test_the_unpacked_btpair_rehearses_a_pairing_with_the_simulated_bluetooth(unpacked, tmp_path):
    station = rehearsal_station(unpacked, tmp_path, "bthprops.cpl")
    env = dict(os.environ, LANG="C", LC_ALL="C", SIM_TIME_SCALE="0", WINEDLLOVERRIDES="bthprops.cpl=n,b")
    done = subprocess.run([WINE, str(station / "btpair.exe")], input=b"A4:50:46:0B:3C:7E\n7315\n",
                          capture_output=True, env=env, timeout=120)
    assert done.returncode == 0
    assert gbk("1 [Name]:测试手机\t[Address]:A4:50:46:0B:3C:7E\r\n") in done.stdout
    assert done.stdout.endswith(gbk("身份验证成功，蓝牙设备已成功配对\r\n"))
    assert "正在使用模拟的蓝牙（simulated Bluetooth）" in done.stderr.decode("gbk")


def station_check(unpacked: Path, tmp_path: Path):
    """The station check of the unpacked package, with the simulated
    Bluetooth copied beside it as the guide says to rehearse it."""
    station = rehearsal_station(unpacked, tmp_path, "bthprops.cpl")
    shutil.copy(station / "simulator" / "bthprops.cpl", station / "tools")
    return station / "tools" / "bluetooth_contract.exe"


def rehearsal_env(check: Path, mode: str, **settings) -> dict:
    """The guide's settings for a rehearsal of `mode`: the neighbourhood
    modes on the package's probe_neighbourhood.json."""
    env = dict(os.environ, LANG="C", LC_ALL="C", WINEDLLOVERRIDES="bthprops.cpl=n,b",
               SIM_TIME_SCALE=contract.MODES[mode])
    env.update(settings)
    if mode not in ("calls", "threads"):
        env["BTSIM_SCENARIO"] = windows_path(check.parent / "probe_neighbourhood.json")
    return env


@pytest.mark.parametrize("mode", contract.MODES)
def test_every_mode_of_the_station_check_holds_with_only_what_the_package_holds(unpacked, tmp_path, mode):
    # On a UTF-8 terminal, code page 936 nowhere: every line comes as UTF-16
    # through Wine's console and reads as Chinese.
    check = station_check(unpacked, tmp_path)
    env = rehearsal_env(check, mode, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    if mode == "inquiring":
        # A real inquiry's length, as the guide says.
        del env["SIM_TIME_SCALE"]
    terminal = Driven([WINE, str(check), mode], env, terminal="all")
    code = terminal.finish(timeout=300)
    # Without the cursor controls of Wine's console.
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", terminal.seen.decode("utf-8"))
    assert code == 0, text
    assert "FAIL" not in text and "NOTE" not in text, text
    # The closing line, as the terminal's width folded it.
    unfolded = re.sub(r"[\r\n]", "", text)
    assert re.search(r"共 (\d+) 项检查，\1 项与 Windows 的约定相符，0 项不符；bluetooth_contract "
                     + re.escape(VERSION) + r"（\1 of \1 checks held）$", unfolded.rstrip()), text


def test_the_station_check_on_a_pc_without_a_radio_says_so_with_its_own_exit_code(unpacked):
    # Wine's own Bluetooth, which has no radio: no difference from Windows.
    done = subprocess.run([WINE, str(unpacked / "tools" / "bluetooth_contract.exe")], capture_output=True,
                          env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
    said = done.stdout.decode("gbk")
    assert done.returncode == 3, said
    [line] = said.splitlines()
    assert line.startswith("没有找到本机的蓝牙适配器（no Bluetooth radio），没有可检查的蓝牙") and "FAIL" not in said
    assert line.endswith(f"bluetooth_contract {VERSION}")


@pytest.mark.parametrize("argv, code, said", [
    (["--help"], 0, "用法：bluetooth_contract [calls | threads [轮数] |"),
    (["/?"], 0, "用法：bluetooth_contract"),
    (["--version"], 0, f"bluetooth_contract {VERSION}"),
    (["bogus"], 2, '无法识别的参数 "bogus"'),
    (["threads", "many"], 2, '无法识别的参数 "many"'),
    (["calls", "again"], 2, '无法识别的参数 "again"'),
])
def test_the_station_check_takes_help_and_version_as_the_programs_do(unpacked, argv, code, said):
    done = subprocess.run([WINE, str(unpacked / "tools" / "bluetooth_contract.exe"), *argv], capture_output=True,
                          env=dict(os.environ, LANG="C", LC_ALL="C"), timeout=120)
    assert done.returncode == code
    text = (done.stdout if code == 0 else done.stderr).decode("gbk")
    assert said in text, text
    if code == 2:
        assert len(text.splitlines()) == 1 and done.stdout == b""


def test_the_station_check_reads_as_chinese_on_a_terminal_and_shows_its_progress(unpacked, tmp_path):
    # A UTF-8 terminal, code page 936 nowhere: the lines come as UTF-16
    # through Wine's console. The threads at the inquiry's real length run
    # for minutes: a progress line shows within the first 10 s.
    check = station_check(unpacked, tmp_path)
    env = rehearsal_env(check, "threads", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    del env["SIM_TIME_SCALE"]
    terminal = Driven([WINE, str(check), "threads"], env, terminal="all")
    try:
        assert terminal.expect("进行中：已做 ".encode(), timeout=10), terminal.seen
    finally:
        terminal.kill()
    assert "进行中：已做 " in terminal.seen.decode("utf-8")
    # The whole run, quick: every line Chinese as it should read.
    env["SIM_TIME_SCALE"] = "0"
    terminal = Driven([WINE, str(check), "threads", "2"], env, terminal="all")
    code = terminal.finish(timeout=120)
    text = terminal.seen.decode("utf-8")
    assert code == 0, text
    assert "项与 Windows 的约定相符，0 项不符；bluetooth_contract" in text, text


def test_the_shipped_example_neighbourhood_lists_its_paired_headset_and_not_its_late_phone(unpacked, tmp_path):
    station = rehearsal_station(unpacked, tmp_path, "bthprops.cpl")
    env = dict(os.environ, LANG="C", LC_ALL="C", SIM_TIME_SCALE="0", WINEDLLOVERRIDES="bthprops.cpl=n,b",
               BTSIM_SCENARIO=windows_path(station / "simulator" / "neighbourhood-example.json"))
    done = subprocess.run([WINE, str(station / "btpair.exe")], input=b"00:0D:18:A1:02:60\n7315\n",
                          capture_output=True, env=env, timeout=120)
    listed = [line for line in done.stdout.split(b"\r\n") if b"[Address]:" in line]
    assert [line.split(b"[Address]:")[1] for line in listed] == [
        b"A4:50:46:0B:3C:7E", b"00:0D:18:A1:02:5F", b"5C:F3:70:09:AE:01", b"00:0D:18:A1:02:60"]
    assert done.stdout.endswith(gbk("没有更多的设备可以配对\r\n"))
    assert done.returncode == 255


@pytest.mark.parametrize("library", ["simulator/bthprops.cpl", "simulator/axisdrive.dll"])
def test_each_simulated_library_says_what_it_is(unpacked, library):
    fixed, strings = version_resource(unpacked / library)
    assert ".".join(map(str, fixed)) == VERSION
    assert strings["FileVersion"] == VERSION
    assert strings["OriginalFilename"] == Path(library).name
    assert "Simulated" in strings["FileDescription"] and "rehearsal" in strings["FileDescription"]


# The preset's shipped binaries, as the build names them.
SHIPPED = {"btpair": "bin/btpair.exe", "benchrig_near": "bin/benchrig_near.exe", "benchrig_far": "bin/benchrig_far.exe",
           "benchrig_jog": "bin/benchrig_jog.exe", "simulated_bthprops": "simulated/bthprops.cpl",
           "simulated_stage": "simulated/axisdrive.dll"}


def build_shipped(folder: Path, env=None):
    built = subprocess.run(["cmake", "--build", str(folder), "--target", *SHIPPED, "bluetooth_contract"],
                           capture_output=True, text=True, env=env, timeout=600)
    assert built.returncode == 0, built.stdout + built.stderr


def package(folder: Path, env=None) -> bytes:
    """The zip that CPack makes of the build in `folder` (its binaries built)."""
    made = subprocess.run(["cpack", "--config", "CPackConfig.cmake"], cwd=folder, capture_output=True, text=True,
                          env=env, timeout=600)
    assert made.returncode == 0, made.stdout + made.stderr
    [archive] = re.findall(r"package: (.*\.zip) generated", made.stdout)
    return Path(archive).read_bytes()


def test_the_same_commit_built_in_another_folder_gives_the_same_bytes(tmp_path, unpacked):
    tree = copy_of_the_tree(tmp_path / "elsewhere")
    configured = subprocess.run(["cmake", "--preset", "windows"], cwd=tree, capture_output=True, text=True,
                                timeout=300)
    assert configured.returncode == 0, configured.stdout + configured.stderr
    elsewhere = tree / "build" / "windows"
    build_shipped(BUILD)
    # Compiled here and now, not taken from the compiler cache, which may
    # hold what the preset's own build compiled.
    build_shipped(elsewhere, env=dict(os.environ, CCACHE_DISABLE="1"))
    for name in SHIPPED.values():
        here, there = (BUILD / name).read_bytes(), (elsewhere / name).read_bytes()
        assert here == there, f"{name} differs when built in {tree}"
        assert str(ROOT).encode() not in here and str(tree).encode() not in there, f"{name} names its folder"
    # The zip too, member by member, made later and elsewhere: a copy of the
    # tree is no Git checkout, so it is told the commit's time.
    made_first = (DIST / f"{NAME}.zip").read_bytes()
    assert package(BUILD) == made_first, "packaging again gives other bytes"
    committed = subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=ROOT, capture_output=True, text=True)
    seconds = committed.stdout.strip() if committed.returncode == 0 else "315532800"
    assert package(elsewhere, env=dict(os.environ, SOURCE_DATE_EPOCH=seconds)) == made_first, \
        f"the zip made in {tree} differs"
