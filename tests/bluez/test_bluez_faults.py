"""btpair's BlueZ build when BlueZ hangs, the bus breaks, other clients
flood the agent, BlueZ's texts carry line ends, and the device chosen is
gone by the time the operator has typed: every wait ends on btpair's own
clock, every notice is one line, and a lost device is told as one."""

import os
import signal
import threading
import time

from bluez_run import PHONE, Typed, btpair, one_phone
from btpair_text import FAILED, PAIRED
from mock_bluez import MockBluez, SystemBus
from support import read_trace

GEN_FAILURE = "通用失败错误"
NOT_CONNECTED = "蓝牙设备未连接"
TIMED_OUT = "操作超时"
HCI0 = "/org/bluez/hci0"
TYPED = f"{PHONE}\n7315\n"


def wait_for(condition, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.02)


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
    assert run.code == FAILED and run.seconds < 5
    [line] = run.err.splitlines()
    assert "BlueZ went away during the pairing" in line


def test_bluez_stopped_during_pair_ends_on_the_clock(bluez, system_bus):
    _, device = one_phone(bluez, request="hang")

    def stop_bluez():
        wait_for(lambda: bluez.calls(device, "Pair"), "Pair was never called")
        bluez.pause()

    try:
        run = Typed(system_bus.address, TYPED, during=stop_bluez, SIM_TIME_SCALE=0.01)
    finally:
        bluez.resume()
    assert run.out.endswith(f"您输入的配对码为: 7315\n{TIMED_OUT}\n")
    assert run.code == FAILED and run.seconds < 10
    [line] = run.err.splitlines()
    assert "did not end in the time given" in line


def test_bluez_stopped_before_the_agent_is_registered_ends_on_the_clock(bluez, system_bus):
    one_phone(bluez)
    try:
        run = Typed(system_bus.address, TYPED, at_prompt=bluez.pause, SIM_TIME_SCALE=0.01)
    finally:
        bluez.resume()
    assert run.out.endswith(f"您输入的配对码为: 7315\n{TIMED_OUT}\n")
    assert run.code == FAILED and run.seconds < 10
    [line] = run.err.splitlines()
    assert "RegisterAgent" in line and "org.freedesktop.DBus.Error" in line


def test_a_flood_of_calls_at_the_agent_does_not_stretch_the_pair_limit(bluez, system_bus):
    one_phone(bluez, request="flood:hang")
    # A Pair limit of 6 s.
    run = Typed(system_bus.address, TYPED, SIM_TIME_SCALE=0.05)
    assert run.out.endswith(f"您输入的配对码为: 7315\n{TIMED_OUT}\n")
    assert run.code == FAILED
    assert run.seconds < 6 + 2


def test_a_bluez_text_with_a_line_end_is_told_on_one_line(bluez, system_bus):
    one_phone(bluez)
    bluez.fail(HCI0, "org.bluez.Adapter1", "StopDiscovery", "", "org.bluez.Error.Failed",
               text="No discovery started\n")
    out, err, code = btpair(system_bus, TYPED)
    assert out.endswith(PAIRED + "\n") and code == 0
    [line] = err.splitlines()
    assert "(No discovery started); discovery may go on on /org/bluez/hci0" in line


def test_a_failed_pair_tells_and_traces_bluez_reason(bluez, system_bus, tmp_path):
    one_phone(bluez, error="org.bluez.Error.Failed|br-connection-page-timeout")
    trace = tmp_path / "trace.jsonl"
    run = Typed(system_bus.address, TYPED, SIM_TRACE=trace)
    assert run.out.endswith(GEN_FAILURE + "\n") and run.code == FAILED
    [line] = run.err.splitlines()
    assert "BlueZ's Pair failed: org.bluez.Error.Failed (br-connection-page-timeout)" in line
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
