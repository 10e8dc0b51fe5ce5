"""btpair's BlueZ build when the pairing's ground moves: a device that BlueZ
bonded but whose Pair never finished, an adapter that is blocked by rfkill
or removed, a GetManagedObjects answer of another shape, a system bus that
is gone for several rescans."""

import os
import subprocess
import threading

import pytest

from bluez_run import BTPAIR, PHONE, Typed, env_for, first_lines_and_errors, one_phone
from btpair_text import ADDRESS_PROMPT, FAILED, NOT_CONNECTED, PAIRED, RESCAN
from mock_bluez import BLUEZ_MOCK, BUS_CONFIG, MockBluez
from program_driver import Driven
from support import wait_for
from trace_records import BLUEZ_RECORD, read_trace

TYPED = f"{PHONE}\n7315\n"
ADAPTER = "org.bluez.Adapter1"
MOCK = "org.freedesktop.DBus.Mock"
GONE = "蓝牙适配器 hci0 已不在了（removed）"
BLOCKED = "被 rfkill 禁用了（blocked）"


@pytest.mark.parametrize("request_, error, told", [
    # Pair never answers after the bonding (the device's service search).
    ("bonded:hang", "", "Pair 没有应答"),
    # Only Bonded said (as BlueZ does at the link key), Paired waiting for the
    # service search.
    ("bonded-only:hang", "", "Pair 没有应答"),
    # Pair fails after the bonding.
    ("bonded:fail", "org.bluez.Error.AuthenticationCanceled|Canceled", "org.bluez.Error.AuthenticationCanceled"),
])
def test_a_bonding_that_completed_is_a_pairing_that_succeeded(bluez, system_bus, request_, error, told):
    _, device = one_phone(bluez, request=request_, secret=error)
    run = Typed(system_bus.address, TYPED)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{PAIRED}\n"), run.out
    assert run.code == 0
    [line] = run.err.splitlines()
    assert f"设备 {PHONE} 已配对（bonded）" in line and "服务搜索没有完成" in line and told in line
    # Trusted as any device btpair pairs, and the bonding left alone.
    assert bluez.device_property(device, "Trusted") is True
    assert bluez.calls(device, "CancelPairing") == []


def block(bluez, adapter):
    """rfkill's soft block as BlueZ shows it once a switch-on was refused."""
    bluez.object(adapter).AddProperty(ADAPTER, "PowerState", "off-blocked", dbus_interface=MOCK)
    bluez.object(adapter).UpdateProperties(ADAPTER, {"Powered": False}, dbus_interface=MOCK)


def remove_adapter(bluez):
    bluez.root.RemoveAdapter("hci0", dbus_interface=BLUEZ_MOCK)


def pair_fails_after(bluez, device, adapter, act):
    """Pair does `act` (Python run in the mock) to the adapter, then fails
    as the kernel's "Not Powered" reaches BlueZ's clients."""
    bluez.object(device).AddMethod(
        "org.bluez.Device1", "Pair", "", "",
        act.format(adapter=adapter)
        + "\nraise dbus.exceptions.DBusException('Not Powered', name='org.bluez.Error.AuthenticationFailed')",
        dbus_interface=MOCK)


BLOCK_IN_MOCK = ("objects[{adapter!r}].AddProperty('org.bluez.Adapter1', 'PowerState', 'off-blocked')\n"
                 "objects[{adapter!r}].UpdateProperties('org.bluez.Adapter1', {{'Powered': False}})")
REMOVE_IN_MOCK = "objects['/'].RemoveAdapter('hci0')"


@pytest.mark.parametrize("when", ["prompt", "pair"])
@pytest.mark.parametrize("what, said, hint", [
    ("blocked", BLOCKED, "rfkill unblock bluetooth"),
    ("removed", GONE, "bluetoothctl list"),
])
def test_an_adapter_blocked_or_removed_is_told_as_it_is_never_as_a_wrong_code(bluez, system_bus, when, what,
                                                                               said, hint):
    adapter, device = one_phone(bluez)
    at_prompt = lambda: None  # noqa: E731
    if when == "prompt":
        at_prompt = (lambda: block(bluez, adapter)) if what == "blocked" else (lambda: remove_adapter(bluez))
    else:
        pair_fails_after(bluez, device, adapter, BLOCK_IN_MOCK if what == "blocked" else REMOVE_IN_MOCK)
    run = Typed(system_bus.address, TYPED, at_prompt=at_prompt)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{NOT_CONNECTED}\n"), run.out
    assert run.code == FAILED
    [line] = run.err.splitlines()
    assert said in line and hint in line, line
    assert "已关闭" not in line


def test_an_adapter_removed_while_pair_waits_ends_the_pairing_at_once(bluez, system_bus):
    _, device = one_phone(bluez, request="hang")

    def remove():
        wait_for(lambda: bluez.calls(device, "Pair"), "Pair was never called")
        remove_adapter(bluez)

    # A Pair limit of 11.5 s tells "at once" from a time-out.
    run = Typed(system_bus.address, TYPED, during=remove, SIM_TIME_SCALE=0.1)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{NOT_CONNECTED}\n")
    assert run.code == FAILED and run.ended < run.clock["pair"]["until"]
    [line] = run.err.splitlines()
    assert GONE in line


@pytest.mark.parametrize("rfkill_installed", [True, False])
def test_an_adapter_blocked_at_the_listing_is_said_blocked_while_it_rescans(bluez, system_bus, tmp_path,
                                                                           rfkill_installed):
    # The advice fits the machine: the rfkill command where it is
    # installed; where it is not (Debian 12 installs it only with its own
    # package), how to get it, and the kernel's switch that needs no
    # package.
    if not rfkill_installed and any(os.access(f"{d}/rfkill", os.X_OK) for d in ("/usr/sbin", "/sbin")):
        pytest.skip("this machine has the rfkill command")
    tools = tmp_path / "tools"
    tools.mkdir()
    if rfkill_installed:
        (tools / "rfkill").write_text("#!/bin/sh\n")
        (tools / "rfkill").chmod(0o755)
    adapter, _ = one_phone(bluez)
    block(bluez, adapter)
    printed, errors = first_lines_and_errors(system_bus.address, 3, PATH=f"{tools}:/usr/bin:/bin")
    assert printed == [RESCAN] * 3
    [line] = errors.splitlines()
    assert line.startswith("btpair: 蓝牙适配器 hci0（“测试台”）" + BLOCKED) and "rfkill unblock bluetooth" in line
    missing = "sudo apt-get install rfkill" in line and "echo 0 | sudo tee /sys/class/rfkill/" in line
    assert missing is not rfkill_installed, line


def typed_while(switch, system_bus, **settings):
    """The run of btpair typed into (Typed), while `switch` works the mock's
    adapter on a thread of its own."""
    switcher = threading.Thread(target=switch)
    switcher.start()
    try:
        return Typed(system_bus.address, TYPED, **settings)
    finally:
        switcher.join()


@pytest.mark.parametrize("act, told", [
    ("off", "在搜索期间被关闭过（switched off during the inquiry）"),
    ("block", "在搜索期间被 rfkill 禁用过（blocked during the inquiry）"),
])
def test_an_adapter_off_for_part_of_the_inquiry_is_said_once_and_the_device_still_pairs(bluez, system_bus, act,
                                                                                        told):
    adapter, _ = one_phone(bluez)
    mock = bluez.object(adapter)
    mock.AddProperty(ADAPTER, "PowerState", "on", dbus_interface=MOCK)
    off = "off-blocked" if act == "block" else "off"

    def off_and_back():
        wait_for(lambda: bluez.calls(adapter, "StartDiscovery"), "the inquiry never started")
        mock.UpdateProperties(ADAPTER, {"PowerState": off, "Powered": False}, dbus_interface=MOCK)
        mock.UpdateProperties(ADAPTER, {"PowerState": "on", "Powered": True}, dbus_interface=MOCK)

    # An inquiry of 1.9 s, which the switch lands in.
    run = typed_while(off_and_back, system_bus, SIM_INQUIRY_SCALE=0.05)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{PAIRED}\n"), run.out
    assert run.code == 0
    [line] = [line for line in run.err.splitlines() if "蓝牙适配器" in line]
    assert line.startswith("btpair: 蓝牙适配器 hci0（“测试台”）" + told), line


def test_an_adapter_blocked_then_unblocked_and_switched_on_is_said_once(bluez, system_bus):
    # Unblocked, an adapter stays off until it is switched on: one outage,
    # one line, whichever listing lands between the two.
    adapter, _ = one_phone(bluez)
    mock = bluez.object(adapter)
    mock.AddProperty(ADAPTER, "PowerState", "off-blocked", dbus_interface=MOCK)
    mock.UpdateProperties(ADAPTER, {"Powered": False}, dbus_interface=MOCK)
    listings = lambda: len(bluez.calls("/", "GetManagedObjects"))  # noqa: E731

    def unblock_then_switch_on():
        wait_for(lambda: listings() >= 2, "no listing while blocked")
        mock.UpdateProperties(ADAPTER, {"PowerState": "off"}, dbus_interface=MOCK)
        unblocked = listings()
        wait_for(lambda: listings() >= unblocked + 2, "no listing while unblocked and off")
        mock.UpdateProperties(ADAPTER, {"PowerState": "on", "Powered": True}, dbus_interface=MOCK)

    run = typed_while(unblock_then_switch_on, system_bus)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{PAIRED}\n"), run.out
    [line] = [line for line in run.err.splitlines() if "蓝牙适配器" in line]
    assert BLOCKED in line, line


@pytest.mark.parametrize("error", [
    "org.bluez.Error.InProgress|Operation already in progress",
    "org.bluez.Error.AuthenticationFailed|Authentication Failed",
    "org.bluez.Error.Failed|br-connection-page-timeout",
])
def test_a_device_paired_before_whose_pair_fails_is_never_told_paired(bluez, system_bus, error):
    # Another client pairing it, a link that failed: the earlier bonding
    # is not this pairing's.
    _, device = one_phone(bluez, error=error)
    bluez.mark_paired("hci0", PHONE)
    run = Typed(system_bus.address, TYPED)
    assert PAIRED not in run.out and run.code == FAILED, run.out
    [line] = run.err.splitlines()
    assert f"BlueZ 的 Pair 调用失败：{error.split('|')[0]}" in line and "已配对（bonded）" not in line


@pytest.mark.parametrize("signature, value", [
    ("a{os}", "{'/org/bluez/hci0': 'hci0'}"),
    ("a{ua{sv}}", "{1: {'Powered': dbus.Boolean(True, variant_level=1)}}"),
    ("a{oa{sa{ss}}}", "{'/org/bluez/hci0': {'org.bluez.Adapter1': {'Address': '00:1A:7D:DA:71:13'}}}"),
    # Property names where interfaces belong.
    ("a{oa{sv}}", "{'/org/bluez/hci0': {'org.bluez.Adapter1': dbus.String('x', variant_level=1)}}"),
    ("s", "'hello'"),
    ("", "None"),
])
def test_a_listing_of_another_shape_is_refused_in_one_line(bluez, system_bus, signature, value):
    one_phone(bluez)
    bluez.object("/").AddMethod("org.freedesktop.DBus.ObjectManager", "GetManagedObjects", "", signature,
                                f"ret = {value}", dbus_interface=MOCK)
    printed, errors = first_lines_and_errors(system_bus.address, 3)
    assert printed == [RESCAN] * 3
    [line] = errors.splitlines()
    assert "GetManagedObjects 的答复形状不对" in line and f"（{signature or '空'}，应为 a{{oa{{sa{{sv}}}}}}）" in line


def test_a_name_that_sd_bus_cannot_read_costs_no_second_listing(bluez, system_bus, tmp_path):
    # BlueZ lists a device whose name holds a noncharacter: the one listing
    # of the scan is read as it is, never asked for again.
    adapter, device = one_phone(bluez)
    bluez.object(device).UpdateProperties("org.bluez.Device1", {"Alias": "测试\uffff手机"}, dbus_interface=MOCK)
    trace = tmp_path / "trace.jsonl"
    done = subprocess.run(BTPAIR, input=b"", capture_output=True, env=env_for(system_bus.address, SIM_TRACE=str(trace)),
                          timeout=60)
    assert f"1 [Name]:测试?手机\t[Address]:{PHONE}\n" in done.stdout.decode()
    listings = [r for r in read_trace(trace) if r["call"] == BLUEZ_RECORD and r["method"] == "GetManagedObjects"]
    assert [(r["error"], r["message"]) for r in listings] == [("", "")]


def test_a_system_bus_gone_for_several_rescans_is_said_once_and_btpair_pairs_after_it(tmp_path):
    # A bus of the test's own at a fixed path, so that it can come back.
    socket = tmp_path / "bus"
    config = tmp_path / "bus.conf"
    config.write_text(BUS_CONFIG.replace("unix:tmpdir=/tmp", f"unix:path={socket}"))
    address = f"unix:path={socket}"

    def start_bus():
        daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile"],
                                  stdout=subprocess.DEVNULL)
        wait_for(socket.exists, "the bus did not come up")
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = address
        return daemon

    trace = tmp_path / "trace.jsonl"

    def scans():
        return len([r for r in read_trace(trace) if r["call"] == "BluetoothFindFirstRadio"])

    saved = os.environ.get("DBUS_SYSTEM_BUS_ADDRESS")
    daemon = start_bus()
    mock = None
    program = Driven(BTPAIR, env_for(address, SIM_TRACE=str(trace)), timeout=60)
    try:
        # No BlueZ, then no bus at all for several rescans, then both back.
        wait_for(lambda: scans() >= 2, "btpair did not rescan")
        daemon.kill()
        daemon.wait()
        socket.unlink()
        gone_at = scans()
        wait_for(lambda: scans() >= gone_at + 4, "btpair did not rescan without a bus")
        daemon = start_bus()
        mock = MockBluez()
        one_phone(mock)
        assert program.expect(ADDRESS_PROMPT.encode()), program.seen
        program.type(TYPED.encode())
        program.end_input()
        code = program.finish(60)
    finally:
        if program.running():
            program.kill()
        if mock is not None:
            mock.process.kill()
        daemon.kill()
        if saved is not None:
            os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = saved
    assert program.seen.decode().endswith(f"您输入的配对码为: 7315\n{PAIRED}\n")
    assert code == 0
    said = program.stderr.decode().splitlines()
    assert len(said) == len(set(said)), said
    assert len([line for line in said if "系统 D-Bus" in line]) == 1, said


def test_an_adapter_still_off_when_the_inquiry_ends_lists_nothing_until_it_is_back(bluez, system_bus):
    # What the inquiry saw before the switch-off is not listed: such an
    # adapter pairs nothing, and BlueZ drops those devices. The scan goes on
    # until the adapter is back, and the device then pairs.
    adapter, _ = one_phone(bluez)
    mock = bluez.object(adapter)
    mock.AddProperty(ADAPTER, "PowerState", "on", dbus_interface=MOCK)
    listings = lambda: len(bluez.calls("/", "GetManagedObjects"))  # noqa: E731

    def off_then_back():
        wait_for(lambda: bluez.calls(adapter, "StartDiscovery"), "the inquiry never started")
        mock.UpdateProperties(ADAPTER, {"PowerState": "off", "Powered": False}, dbus_interface=MOCK)
        wait_for(lambda: listings() >= 2, "no rescan while off")
        mock.UpdateProperties(ADAPTER, {"PowerState": "on", "Powered": True}, dbus_interface=MOCK)

    run = typed_while(off_then_back, system_bus, SIM_INQUIRY_SCALE=0.05)
    assert run.out.split("\n")[2] == RESCAN, run.out
    assert run.out.endswith(f"您输入的配对码为: 7315\n{PAIRED}\n"), run.out
