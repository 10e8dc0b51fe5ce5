"""btpair's BlueZ build when BlueZ hangs, the bus breaks, other clients
flood the agent, BlueZ's texts carry line ends, and the device chosen is
gone by the time the operator has typed: every wait ends on btpair's own
clock, every notice is one line, and a lost device is told as one."""

import os
import signal
import subprocess
import threading

import dbus
import pytest

from bluez_run import HCI0, PHONE, Typed, btpair, env_for, first_lines_and_errors, frozen_in_pair, one_phone
from btpair_text import FAILED, GEN_FAILURE, NOT_CONNECTED, PAIRED, RESCAN, TIMED_OUT
from mock_bluez import DEVICE, MockBluez, SystemBus
from support import BIN, wait_for
from trace_records import read_trace

TYPED = f"{PHONE}\n7315\n"
STALLED = "在给配对的时间内没有结束；btpair 已请 BlueZ 取消这次配对（CancelPairing）"


def test_the_bus_daemon_killed_during_pair_is_a_lost_device(system_bus, tmp_path):
    # A bus of this test's own, so that killing it leaves the others alone.
    bus = SystemBus(tmp_path)
    mock = MockBluez()
    try:
        _, device = one_phone(mock, request="hang")

        def kill_the_bus():
            wait_for(lambda: mock.calls(device, "Pair"), "Pair was never called")
            os.kill(bus.pid, signal.SIGKILL)

        # A Pair limit of 12 s tells "at once" from a time-out.
        run = Typed(bus.address, TYPED, during=kill_the_bus, SIM_TIME_SCALE=0.1)
    finally:
        mock.process.kill()
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus.address
    assert run.out.endswith(f"您输入的配对码为: 7315\n{NOT_CONNECTED}\n")
    assert run.code == FAILED and run.ended < run.clock["pair"]["until"]
    [line] = run.err.splitlines()
    assert "配对过程中 BlueZ 不见了" in line


@pytest.mark.parametrize("scale,pairing", [(0.01, 1.2), (0.05, 6)])
def test_bluez_stopped_during_pair_ends_on_the_clock(bluez, system_bus, scale, pairing):
    _, device = one_phone(bluez, request="hang")
    run = frozen_in_pair(bluez, system_bus.address, device, SIM_TIME_SCALE=scale)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{TIMED_OUT}\n")
    # The pairing's time and the 2 s floor for cancelling and unregistering
    # (5 s at these scales would be less); half a second of that is the
    # program's own, to end in. Pair waited to its end, and the program
    # ended within its promise.
    clock = run.clock
    assert clock["end"]["seconds"] == pytest.approx(pairing + 2)
    assert clock["cleanup"]["seconds"] == pytest.approx(clock["end"]["seconds"] - 0.5)
    assert clock["pair"]["seconds"] == pytest.approx(clock["cleanup"]["seconds"] - 2)
    assert run.code == FAILED and clock["pair"]["until"] <= run.ended < clock["end"]["until"]
    [line] = run.err.splitlines()
    assert STALLED in line and "但 BlueZ 没有应答" in line
    assert f"bluetoothctl info {PHONE}" in line and f"bluetoothctl remove {PHONE}" in line


def test_bluez_stopped_at_the_prompt_ends_on_the_pairings_clock(bluez, system_bus):
    one_phone(bluez)
    try:
        run = Typed(system_bus.address, TYPED, at_prompt=bluez.pause, SIM_TIME_SCALE=0.01)
    finally:
        bluez.resume()
    assert run.out.endswith(f"您输入的配对码为: 7315\n{TIMED_OUT}\n")
    # The agent was registered before the prompt: Pair, sent at once, waited
    # to its limit, the cancel got no answer, and the program ended within
    # the pairing's promise.
    assert run.code == FAILED
    assert run.clock["pair"]["until"] <= run.ended < run.clock["end"]["until"]
    [line] = run.err.splitlines()
    assert STALLED in line and "但 BlueZ 没有应答" in line


def test_a_flood_of_calls_at_the_agent_does_not_stretch_the_pair_limit(bluez, system_bus, tmp_path):
    one_phone(bluez, request="flood:hang")
    # A Pair limit of 6 s.
    run = Typed(system_bus.address, TYPED, SIM_TIME_SCALE=0.05)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{TIMED_OUT}\n")
    assert run.code == FAILED
    assert run.clock["pair"]["seconds"] == pytest.approx(6 - 0.5)
    assert run.ended < run.clock["end"]["until"]


def test_a_bluez_text_with_a_line_end_is_told_on_one_line(bluez, system_bus):
    one_phone(bluez)
    bluez.fail(HCI0, "org.bluez.Adapter1", "StopDiscovery", "", "org.bluez.Error.InProgress",
               text="Operation already\nin progress\n")
    out, err, code = btpair(system_bus, TYPED)
    assert out.endswith(PAIRED + "\n") and code == 0
    [line] = err.splitlines()
    assert "(Operation already in progress)；/org/bluez/hci0 上的搜索可能一直进行到 btpair 结束" in line


def test_a_failed_pair_tells_and_traces_bluez_reason(bluez, system_bus, tmp_path):
    one_phone(bluez, error="org.bluez.Error.Failed|br-connection-page-timeout")
    trace = tmp_path / "trace.jsonl"
    run = Typed(system_bus.address, TYPED, SIM_TRACE=trace)
    assert run.out.endswith(GEN_FAILURE + "\n") and run.code == FAILED
    [line] = run.err.splitlines()
    assert "BlueZ 的 Pair 调用失败：org.bluez.Error.Failed (br-connection-page-timeout)" in line
    [pair] = [r for r in read_trace(trace) if r.get("method") == "Pair"]
    assert (pair["error"], pair["message"]) == ("org.bluez.Error.Failed", "br-connection-page-timeout")
    assert "7315" not in trace.read_text()


def test_format_characters_in_a_name_show_as_question_marks(bluez, system_bus):
    bluez.add_adapter("hci0", "测试台")
    bluez.add_device("hci0", PHONE, "A\u202eB\u200bC\u200fD\u2028E\u2066F\ufeffG")
    out, _, _ = btpair(system_bus, "")
    assert f"1 [Name]:A?B?C?D?E?F?G\t[Address]:{PHONE}\n" in out


def test_a_device_gone_at_the_prompt_and_not_found_again_is_a_lost_device(bluez, system_bus):
    adapter, device = one_phone(bluez)
    run = Typed(system_bus.address, TYPED, at_prompt=lambda: bluez.remove_device(adapter, device))
    assert run.out.endswith(f"您输入的配对码为: 7315\n{NOT_CONNECTED}\n")
    assert run.code == FAILED
    [line] = run.err.splitlines()
    assert PHONE in line and "did not find it again" in line
    # The inquiry's discovery, then the one that sought the device again.
    assert len(bluez.calls(adapter, "StartDiscovery")) == len(bluez.calls(adapter, "StopDiscovery")) == 2


def test_a_device_gone_at_the_prompt_is_found_again_and_paired(bluez, system_bus):
    adapter, device = one_phone(bluez)

    def back_in_range():
        wait_for(lambda: len(bluez.calls(adapter, "StartDiscovery")) == 2, "no new discovery")
        bluez.add_device("hci0", PHONE, "测试手机")

    during = threading.Thread(target=back_in_range)
    # A search long enough for the device to come back during it.
    run = Typed(system_bus.address, TYPED, at_prompt=lambda: bluez.remove_device(adapter, device),
                during=during.start, SIM_INQUIRY_SCALE=0.05)
    during.join()
    assert run.out.endswith(PAIRED + "\n")
    assert (run.err, run.code) == ("", 0)
    assert bluez.device_property(device, "Paired") is True


# A station among other clients, names from the air that the bus library
# refuses, adapters that are off or missing, and searches of every radio.

ADAPTER_OFF = "蓝牙适配器 hci0（“测试台”）已关闭"


def test_a_discovery_that_did_not_start_is_left_so_that_the_next_one_can(bluez, system_bus):
    # BlueZ answers InProgress to a client that it holds as discovering
    # already (an earlier StartDiscovery answered too late): btpair leaves
    # that discovery and starts again, and the device is found.
    adapter, device = one_phone(bluez)
    bluez.object(adapter).AddMethod(
        "org.bluez.Adapter1", "StartDiscovery", "", "",
        "self.starts = getattr(self, 'starts', 0) + 1\n"
        "if self.starts == 1: raise dbus.exceptions.DBusException('busy', name='org.bluez.Error.InProgress')",
        dbus_interface="org.freedesktop.DBus.Mock")
    out, err, code = btpair(system_bus, TYPED)
    assert out.endswith(PAIRED + "\n") and (err, code) == ("", 0)
    assert len(bluez.calls(adapter, "StartDiscovery")) == 2
    assert len(bluez.calls(adapter, "StopDiscovery")) == 2


def test_a_start_of_discovery_that_failed_or_got_no_answer_is_stopped(bluez, system_bus):
    # The call that gets no answer within its 2 s is answered later.
    bluez.add_adapter("hci0", "测试台")
    bluez.object(HCI0).AddMethod("org.bluez.Adapter1", "StartDiscovery", "", "",
                                 "import time\ntime.sleep(2.3)", dbus_interface="org.freedesktop.DBus.Mock")
    first_lines_and_errors(system_bus.address, 6, timeout=60)
    starts = bluez.calls(HCI0, "StartDiscovery")
    stops = bluez.calls(HCI0, "StopDiscovery")
    assert len(starts) >= 2 and len(stops) >= len(starts) - 1


def test_a_search_of_every_radio_starts_and_stops_each_adapters_discovery(bluez, system_bus):
    bluez.add_adapter("hci0", "甲")
    bluez.add_adapter("hci1", "乙")
    bluez.add_device("hci1", PHONE, "测试手机")
    done = subprocess.run([str(BIN / "bluetooth_rename"), PHONE, "新名字"], capture_output=True, timeout=60,
                          env=env_for(system_bus.address))
    assert done.returncode == 0, done.stderr
    for adapter in (HCI0, "/org/bluez/hci1"):
        assert len(bluez.calls(adapter, "StartDiscovery")) == len(bluez.calls(adapter, "StopDiscovery")) == 2


@pytest.mark.parametrize("odd", ["\uffff", "\ufffe", "\ufdd0", "\U0010ffff"])
def test_a_name_with_a_noncharacter_hides_nothing_and_pairs(bluez, system_bus, odd):
    bluez.add_adapter("hci0", f"测试台{odd}")
    bluez.add_device("hci0", "00:0D:18:A1:02:5F", "BT Headset")
    bluez.add_device("hci0", PHONE, f"测试{odd}手机")
    out, err, code = btpair(system_bus, TYPED)
    assert out.startswith("[Local Device Name]:测试台?\t")
    assert "1 [Name]:BT Headset\t[Address]:00:0D:18:A1:02:5F\n" in out
    assert f"2 [Name]:测试?手机\t[Address]:{PHONE}\n" in out
    assert out.endswith(PAIRED + "\n") and (err, code) == ("", 0)


def test_a_noncharacter_in_a_signal_during_the_inquiry_keeps_the_connection(bluez, system_bus):
    adapter, device = one_phone(bluez)

    def rename():
        wait_for(lambda: bluez.calls(adapter, "StartDiscovery"), "no discovery")
        # bluetoothd's signal of a new name carries its Alias too.
        bluez.object(device).UpdateProperties(DEVICE, {"Name": "新\uffff名", "Alias": "新\uffff名"},
                                              dbus_interface="org.freedesktop.DBus.Mock")

    renaming = threading.Thread(target=rename)
    renaming.start()
    # An inquiry of 1.9 s, time enough for the signal to come during it.
    out, err, code = btpair(system_bus, TYPED, SIM_INQUIRY_SCALE=0.05)
    renaming.join()
    assert f"1 [Name]:新?名\t[Address]:{PHONE}\n" in out, out
    assert out.endswith(PAIRED + "\n") and (err, code) == ("", 0)


def power_off(bluez, adapter):
    bluez.object(adapter).Set("org.bluez.Adapter1", "Powered", False, dbus_interface=dbus.PROPERTIES_IFACE)


def test_an_adapter_switched_off_at_the_prompt_is_said_off(bluez, system_bus):
    adapter, device = one_phone(bluez)
    run = Typed(system_bus.address, TYPED, at_prompt=lambda: power_off(bluez, adapter))
    assert run.out.endswith(f"您输入的配对码为: 7315\n{NOT_CONNECTED}\n") and run.code == FAILED
    [line] = run.err.splitlines()
    assert ADAPTER_OFF in line and "bluetoothctl power on" in line
    assert bluez.calls(device, "Pair") == []


def test_an_adapter_switched_off_during_pair_is_said_off_not_a_wrong_code(bluez, system_bus):
    # The kernel fails the pairing of an adapter switched off with "Not
    # Powered", which reaches BlueZ's clients as AuthenticationFailed.
    adapter, device = one_phone(bluez)
    bluez.object(device).AddMethod(
        "org.bluez.Device1", "Pair", "", "",
        f"objects[{adapter!r}].props['org.bluez.Adapter1']['Powered'] = dbus.Boolean(False)\n"
        "raise dbus.exceptions.DBusException('Not Powered', name='org.bluez.Error.AuthenticationFailed')",
        dbus_interface="org.freedesktop.DBus.Mock")
    run = Typed(system_bus.address, TYPED)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{NOT_CONNECTED}\n") and run.code == FAILED
    [line] = run.err.splitlines()
    assert ADAPTER_OFF in line


def test_bluez_without_an_adapter_is_said_once_while_it_rescans(bluez, system_bus):
    printed, errors = first_lines_and_errors(system_bus.address, 3)
    assert printed == [RESCAN] * 3
    # As on every platform: the program's own line, once.
    [line] = errors.splitlines()
    assert "没有找到本机的蓝牙适配器" in line
