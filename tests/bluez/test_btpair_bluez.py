"""btpair's BlueZ build against a mock bluetoothd on a private system bus:
the same dialogue as on Windows, in UTF-8, pairing through BlueZ."""

import json
import subprocess
import threading

import pytest

from btpair_text import (ADDRESS_PROMPT, BUSY, CANCELLED, CODE_PROMPT, FAILED, GEN_FAILURE, INVALID_PARAMETER,
                         NO_MORE_ITEMS, NOT_AVAILABLE, NOT_CONNECTED, NOT_SUPPORTED, PAIRED, PAIRING_ENDS, RESCAN,
                         TIMED_OUT, TITLE, WRONG_CODE)
from bluez_run import (AGENT, BTPAIR, HCI0, INQUIRY_SCALE, MANAGER, PHONE, TIME_SCALE, Typed, btpair, env_for,
                       first_lines_and_errors, one_phone)
from support import BIN, wait_for
from trace_records import BLUEZ_RECORD, read_deadlines, read_trace


def test_the_listing_shows_powered_adapters_and_their_devices(bluez, system_bus):
    bench = bluez.add_adapter("hci0", "测试台")
    spare = bluez.add_adapter("hci1", "Spare", powered=False)
    bluez.add_device("hci0", PHONE, "测试手机")
    bluez.add_device("hci0", "0A:0B:0C:0D:0E:10")
    bluez.add_device("hci0", "0A:0B:0C:0D:0E:11", "长" * 300)
    bluez.add_device("hci1", "0B:00:00:00:00:01", "On the spare")

    out, err, code = btpair(system_bus, "")

    assert out == "\n".join([
        "[Local Device Name]:测试台\t[Local Device Address]: 00:01:02:03:04:05",
        TITLE,
        "1 [Name]:测试手机\t[Address]:0A:0B:0C:0D:0E:0F",
        "2 [Name]:\t[Address]:0A:0B:0C:0D:0E:10",
        # A record holds 247 units of a longer name, and its NUL.
        "3 [Name]:" + "长" * 247 + "\t[Address]:0A:0B:0C:0D:0E:11",
        "找到蓝牙设备，继续配对操作。",
        ADDRESS_PROMPT + "未找到MAC地址为  的设备。",
        ""])
    # The unpowered adapter is passed over, and said so once.
    assert (err, code) == ("btpair: 蓝牙适配器 hci1（“Spare”）已关闭，用不了；请用 bluetoothctl power on 打开它"
                           "（有几个适配器时先用 bluetoothctl select 选中它）\n", FAILED)
    assert bluez.calls(bench, "SetDiscoveryFilter") == [[{"Transport": "bredr"}]]
    assert len(bluez.calls(bench, "StartDiscovery")) == len(bluez.calls(bench, "StopDiscovery")) == 1
    assert bluez.calls(spare, "StartDiscovery") == []


PAIRINGS = [
    # (what BlueZ asks, the device's secret, the code typed, outcome, what
    # standard error shows)
    ("pin", "7315", "7315", PAIRED, ""),
    ("pin", "7315", "0000", WRONG_CODE, "BlueZ 的 Pair 调用失败：org.bluez.Error.AuthenticationFailed"),
    ("pin", "配对", "配对", PAIRED, ""),
    ("passkey", "123456", "123456", PAIRED, ""),
    ("passkey", "12345", "12a", WRONG_CODE, "BlueZ 的 Pair 调用失败：org.bluez.Error.AuthenticationRejected"),
    ("passkey", "1", "1234567", WRONG_CODE, "BlueZ 的 Pair 调用失败：org.bluez.Error.AuthenticationRejected"),
    # A number to compare or to type on the device is shown; the person at
    # the device decides, whatever was typed.
    ("confirm", "42", "000042", PAIRED, "请核对：设备上应显示【000042】，是这个数字就在设备上接受配对"),
    ("confirm", "42", "7315", PAIRED, "请核对：设备上应显示【000042】，是这个数字就在设备上接受配对"),
    ("passkey-display", "123456", "7315", PAIRED, "请在设备上输入【123456】（再按回车）完成配对"),
    ("display", "0000", "7315", PAIRED, "请在设备上输入 PIN 码【0000】完成配对"),
    ("authorize", "", "7315", PAIRED, ""),
]


@pytest.mark.parametrize("request_,secret,typed,outcome,shown", PAIRINGS)
def test_the_agent_answers_bluez_with_the_typed_code(bluez, system_bus, request_, secret, typed, outcome, shown):
    _, device = one_phone(bluez, request=request_, secret=secret)

    out, err, code = btpair(system_bus, f"{PHONE}\n{typed}\n")

    assert out.endswith(CODE_PROMPT + f"您输入的配对码为: {typed}\n{outcome}\n")
    assert code == (0 if outcome == PAIRED else FAILED)
    # One line at most: BlueZ's own reason, or the number for the device.
    assert err.count("\n") == (1 if shown else 0)
    assert shown in err
    assert bluez.calls("/org/bluez", "RegisterAgent") == [[AGENT, "DisplayOnly"]]
    # BlueZ asks the agent of the program that called Pair: it need not be
    # the default one.
    assert bluez.calls("/org/bluez", "RequestDefaultAgent") == []
    assert bluez.calls("/org/bluez", "UnregisterAgent") == [[AGENT]]
    assert bluez.device_property(device, "Paired") == (outcome == PAIRED)
    # Paired on Windows, a device reconnects without asking: trusted here.
    assert bluez.device_property(device, "Trusted") == (outcome == PAIRED)


def test_the_agent_is_ready_before_the_code_and_goes_after_the_outcome(bluez, system_bus, tmp_path):
    # While the operator types, the agent is registered and its watches
    # follow BlueZ: after the typed code, Pair is the first call waited on,
    # and the agent is unregistered once the program has its outcome (its
    # line is printed then), when the record is updated.
    one_phone(bluez)
    trace = tmp_path / "trace.jsonl"
    run = Typed(system_bus.address, f"{PHONE}\n7315\n", SIM_TRACE=trace)
    assert run.out.endswith(PAIRED + "\n") and run.code == 0
    records = [json.loads(line) for line in trace.read_text().splitlines()]
    steps = [r.get("bounds") or r.get("method") or r["call"] for r in records]
    begun = steps.index(PAIRING_ENDS)
    waited = [step for step in steps[begun:steps.index("Pair")]
              if step.startswith("BlueZ's answer to") and not step.startswith("BlueZ's answer to Pair")]
    assert waited == [], steps[begun:]
    told = steps.index("BluetoothAuthenticateDevice")
    assert steps.index("BlueZ's answer to RegisterAgent") < begun
    assert steps.index("BlueZ's answer to UnregisterAgent") > told, steps[begun:]
    assert bluez.calls("/org/bluez", "UnregisterAgent") == [[AGENT]]


ERRORS = [
    ("org.bluez.Error.AuthenticationFailed", WRONG_CODE),
    ("org.bluez.Error.AuthenticationRejected", WRONG_CODE),
    ("org.bluez.Error.AuthenticationCanceled", CANCELLED),
    ("org.bluez.Error.AuthenticationTimeout", TIMED_OUT),
    ("org.bluez.Error.ConnectionAttemptFailed", NOT_CONNECTED),
    ("org.bluez.Error.InProgress", BUSY),
    ("org.bluez.Error.AlreadyExists", NO_MORE_ITEMS),
    ("org.bluez.Error.InvalidArguments", INVALID_PARAMETER),
    ("org.bluez.Error.NotSupported", NOT_SUPPORTED),
    ("org.bluez.Error.NotReady", NOT_AVAILABLE),
    ("org.freedesktop.DBus.Error.NoReply", TIMED_OUT),
    ("org.freedesktop.DBus.Error.Timeout", TIMED_OUT),
    ("org.bluez.Error.Failed", GEN_FAILURE),
]


@pytest.mark.parametrize("error,message", ERRORS)
def test_each_bluez_error_is_told_in_the_windows_words(bluez, system_bus, error, message):
    _, device = one_phone(bluez, error=error)
    out, err, code = btpair(system_bus, f"{PHONE}\n7315\n")
    assert out.endswith(f"您输入的配对码为: 7315\n{message}\n")
    assert code == FAILED
    [line] = err.splitlines()
    assert f"BlueZ 的 Pair 调用失败：{error}" in line
    assert bluez.calls("/org/bluez", "UnregisterAgent") == [[AGENT]]
    assert bluez.device_property(device, "Trusted") is False


def test_an_already_paired_device_is_told_so(bluez, system_bus):
    one_phone(bluez)
    bluez.mark_paired("hci0", PHONE)
    out, _, code = btpair(system_bus, f"{PHONE}\n7315\n")
    assert "1 [Name]:测试手机\t[Address]:0A:0B:0C:0D:0E:0F\n" in out
    assert out.endswith("没有更多的设备可以配对\n")
    assert code == FAILED


def test_an_over_long_code_is_refused_before_bluez_is_asked(bluez, system_bus):
    _, device = one_phone(bluez, secret="12345678901234567")
    out, _, code = btpair(system_bus, f"{PHONE}\n12345678901234567\n")
    assert out.endswith("传递给函数的参数无效\n")
    assert code == FAILED
    assert bluez.calls(device, "Pair") == []


def test_without_bluez_on_the_bus_it_rescans_and_says_why_once(system_bus):
    printed, errors = first_lines_and_errors(system_bus.address, 3)
    assert printed == [RESCAN] * 3
    [line] = errors.splitlines()
    assert "BlueZ" in line and "bluetoothd" in line


def test_without_a_system_bus_it_rescans_and_says_why_once(tmp_path):
    printed, errors = first_lines_and_errors(f"unix:path={tmp_path}/no-bus", 3)
    assert printed == [RESCAN] * 3
    [line] = errors.splitlines()
    assert "系统 D-Bus" in line


# BlueZ failing, refusing, going away, and other clients on the bus.

POLICY = "系统的 D-Bus 策略拒绝了 btpair 对 BlueZ 的调用"


def test_a_pair_that_never_answers_ends_on_the_programs_own_clock(bluez, system_bus):
    _, device = one_phone(bluez, request="hang")
    run = Typed(system_bus.address, f"{PHONE}\n7315\n")
    # 120 s of Pair at the tests' time scale: Pair waited to its end, and
    # the program ended within the pairing's promise.
    assert run.clock["pair"]["seconds"] == pytest.approx(120 * TIME_SCALE - 0.5)
    assert run.clock["pair"]["until"] <= run.ended < run.clock["end"]["until"]
    assert run.out.endswith(f"您输入的配对码为: 7315\n{TIMED_OUT}\n")
    assert run.code == FAILED
    [line] = run.err.splitlines()
    assert line.endswith("在给配对的时间内没有结束；btpair 已请 BlueZ 取消这次配对（CancelPairing），BlueZ 已应答；"
                         "设备没有配对，请在设备上接受配对，再配对一次")
    assert bluez.calls(device, "CancelPairing") == [[]]
    assert bluez.calls(MANAGER, "UnregisterAgent") == [[AGENT]]


@pytest.mark.parametrize("request_, outcome, told", [
    # The person accepted in the last moment: the link key landed as the
    # limit ran out, and BlueZ had nothing left to cancel.
    ("late:bonded", PAIRED, f"；但设备 {PHONE} 已配对（bonded）：对方在最后一刻接受了配对，配对有效"),
    # Nothing left to cancel, and nothing paired either.
    ("late:unbonded", TIMED_OUT, "；设备没有配对，请在设备上接受配对，再配对一次"),
])
def test_a_pair_out_of_time_ends_as_bluez_holds_the_device_after_the_cancel(bluez, system_bus, request_, outcome,
                                                                            told):
    _, device = one_phone(bluez, request=request_)
    out, err, code = btpair(system_bus, f"{PHONE}\n7315\n")
    assert out.endswith(f"您输入的配对码为: 7315\n{outcome}\n")
    assert code == (0 if outcome == PAIRED else FAILED)
    [line] = err.splitlines()
    assert line.endswith("CancelPairing），BlueZ 答已没有可取消的配对（org.bluez.Error.DoesNotExist (Does Not Exist)）"
                         + told), line
    assert bluez.calls(device, "CancelPairing") == [[]]
    # Paired, it is trusted as any device btpair pairs.
    assert bluez.device_property(device, "Trusted") is (outcome == PAIRED)


@pytest.mark.parametrize("probe", ["stranger", "other-device"])
def test_the_agent_answers_only_bluez_about_the_device_being_paired(bluez, system_bus, probe):
    _, device = one_phone(bluez, request=f"{probe}:pin")
    out, err, code = btpair(system_bus, f"{PHONE}\n7315\n")
    assert bluez.calls(device, "Probe") == [["org.bluez.Error.Rejected"]]
    # BlueZ itself, asking about this device, still gets the code.
    assert out.endswith(PAIRED + "\n")
    assert (err, code) == ("", 0)


def test_bluez_killed_during_pair_ends_the_pairing_at_once(bluez, system_bus, tmp_path):
    _, device = one_phone(bluez, request="hang")

    def kill():
        wait_for(lambda: bluez.calls(device, "Pair"), "Pair was never called")
        bluez.kill()

    # Long enough a Pair limit (11.5 s) to tell "at once" from a time-out.
    run = Typed(system_bus.address, f"{PHONE}\n7315\n", during=kill, SIM_TIME_SCALE=0.1)
    assert run.ended < run.clock["pair"]["until"]
    assert run.out.endswith(f"您输入的配对码为: 7315\n{NOT_CONNECTED}\n")
    [line] = run.err.splitlines()
    assert "BlueZ 不见了" in line
    assert run.code == FAILED


# (object, interface, method, its signature, the error) that BlueZ or the
# policy answers with, and the line btpair says: the rescans go on.
DISCOVERY_REFUSALS = [
    (HCI0, "org.bluez.Adapter1", "StartDiscovery", "", "org.freedesktop.DBus.Error.AccessDenied", POLICY),
    (HCI0, "org.bluez.Adapter1", "SetDiscoveryFilter", "a{sv}", "org.bluez.Error.NotAuthorized", POLICY),
    (HCI0, "org.bluez.Adapter1", "StartDiscovery", "", "org.bluez.Error.Failed", "BlueZ 的 StartDiscovery 调用失败"),
]


@pytest.mark.parametrize("path,interface,method,signature,error,said", DISCOVERY_REFUSALS)
def test_a_refused_discovery_finds_nothing_and_is_said_once(bluez, system_bus, path, interface, method, signature,
                                                            error, said):
    one_phone(bluez)
    bluez.fail(path, interface, method, signature, error)
    printed, errors = first_lines_and_errors(system_bus.address, 6)
    header = ["[Local Device Name]:测试台\t[Local Device Address]: 00:01:02:03:04:05", TITLE]
    assert printed == (header + [RESCAN]) * 2
    [line] = errors.splitlines()
    assert said in line and method in line and error in line
    if said == POLICY:
        assert "root" in line and '"bluetooth"' in line


# Refusals at pairing: the dialogue says 通用失败错误 (31) and Pair is not
# called when the agent could not be set up.
PAIRING_REFUSALS = [
    (MANAGER, "org.bluez.AgentManager1", "RegisterAgent", "os", "org.bluez.Error.NotPermitted", POLICY, False),
    (MANAGER, "org.bluez.AgentManager1", "RegisterAgent", "os", "org.bluez.Error.AlreadyExists",
     "BlueZ 的 RegisterAgent 调用失败", False),
    (None, "org.bluez.Device1", "Pair", "", "org.bluez.Error.NotAuthorized", POLICY, True),
]


@pytest.mark.parametrize("path,interface,method,signature,error,said,paired_asked", PAIRING_REFUSALS)
def test_a_refused_agent_or_pair_is_a_general_failure_with_the_reason(bluez, system_bus, path, interface, method,
                                                                      signature, error, said, paired_asked):
    _, device = one_phone(bluez)
    bluez.fail(path or device, interface, method, signature, error)
    out, err, code = btpair(system_bus, f"{PHONE}\n7315\n")
    assert out.endswith(f"您输入的配对码为: 7315\n{GEN_FAILURE}\n")
    assert code == FAILED
    [line] = err.splitlines()
    assert said in line and method in line and error in line
    assert bool(bluez.calls(device, "Pair")) == paired_asked
    assert bluez.device_property(device, "Paired") is False


def test_a_device_that_cannot_be_trusted_is_paired_and_said_untrusted(bluez, system_bus):
    _, device = one_phone(bluez)
    bluez.fail(device, "org.freedesktop.DBus.Properties", "Set", "ssv", "org.bluez.Error.NotPermitted")
    out, err, code = btpair(system_bus, f"{PHONE}\n7315\n")
    assert out.endswith(PAIRED + "\n")
    assert code == 0
    [line] = err.splitlines()
    assert "paired but not trusted" in line and PHONE in line and "org.bluez.Error.NotPermitted" in line


LEFT_RUNNING = "上的搜索可能一直进行到 btpair 结束"


@pytest.mark.parametrize("error, text, said", [
    # BlueZ may still hold the discovery.
    ("org.bluez.Error.InProgress", "busy", LEFT_RUNNING),
    # Refused, but the discovery is BlueZ's to end.
    ("org.bluez.Error.Failed", "refused by the test", "StopDiscovery 调用失败"),
    # The discovery had ended already (an adapter switched off ends it).
    ("org.bluez.Error.Failed", "No discovery started", None),
])
def test_a_failed_stop_of_discovery_is_said_as_what_it_leaves(bluez, system_bus, error, text, said):
    one_phone(bluez)
    bluez.fail(HCI0, "org.bluez.Adapter1", "StopDiscovery", "", error, text=text)
    out, err, code = btpair(system_bus, f"{PHONE}\n7315\n")
    assert out.endswith(PAIRED + "\n") and code == 0
    if said is None:
        assert err == ""
        return
    [line] = err.splitlines()
    assert said in line and "StopDiscovery" in line and error in line and HCI0 in line
    assert (LEFT_RUNNING in line) == (said == LEFT_RUNNING)


def test_the_only_adapter_powered_off_is_said_once_while_it_rescans(bluez, system_bus):
    bluez.add_adapter("hci0", "测试台", powered=False)
    bluez.add_device("hci0", PHONE, "测试手机")
    printed, errors = first_lines_and_errors(system_bus.address, 3)
    assert printed == [RESCAN] * 3
    [line] = errors.splitlines()
    assert line.startswith("btpair: 蓝牙适配器 hci0（“测试台”）已关闭") and "bluetoothctl power on" in line


def test_a_traced_pairing_shows_the_listing_the_discovery_and_the_pairing(bluez, system_bus, tmp_path):
    _, device = one_phone(bluez)
    trace = tmp_path / "trace.jsonl"
    done = subprocess.run(BTPAIR, input=f"{PHONE}\n7315\n".encode(), capture_output=True, timeout=60,
                          env=env_for(system_bus.address, SIM_TRACE=trace))
    assert done.returncode == 0
    records = read_trace(trace)
    calls = [r["call"] if r["call"] != BLUEZ_RECORD else r["method"] for r in records]
    assert calls[:6] == ["WSAStartup", "GetManagedObjects", "BluetoothFindFirstRadio", "BluetoothGetRadioInfo",
                         "SetDiscoveryFilter", "StartDiscovery"]
    [search] = [r for r in records if r["call"] == "BluetoothFindFirstDevice"]
    assert (search["radio"], search["inquiry_started"], search["device"]) == ("00:01:02:03:04:05", True, PHONE)
    [auth] = [r for r in records if r["call"] == "BluetoothAuthenticateDevice"]
    # A real pairing's code never reaches the trace; its length does.
    assert (auth["address"], auth["length"], auth["result"]) == (PHONE, 4, 0)
    assert "passkey" not in auth and "7315" not in trace.read_text()
    [pair] = [r for r in records if r.get("method") == "Pair"]
    assert (pair["path"], pair["error"]) == (device, "")
    # Each wait ended on a deadline of the program's own, which the trace
    # names: the inquiry's 30 units, a call's limit (at least 2 s), the
    # pairing's.
    deadlines = read_deadlines(trace)
    [inquiry] = deadlines["the inquiry (BluetoothFindFirstDevice)"]
    assert inquiry["seconds"] == pytest.approx(30 * 1.28 * INQUIRY_SCALE)
    assert all(d["seconds"] == pytest.approx(2) for d in deadlines["BlueZ's answer to GetManagedObjects"])
    assert deadlines["the pairing's setup and Pair"][0]["seconds"] == pytest.approx(120 * TIME_SCALE - 0.5)
    assert [r["result"] for r in records if r["call"] == "BluetoothUpdateDeviceRecord"] == [0]
    # BlueZ's objects were listed once for the whole scan, the discovery's
    # signals told what changed, and the pairing went through the path of
    # the listing.
    assert calls.count("GetManagedObjects") == 1


def test_the_listing_is_what_the_inquiry_saw_and_the_paired_devices(bluez, system_bus):
    bluez.add_adapter("hci0", "测试台")
    bluez.add_device("hci0", PHONE, "测试手机")
    stale = bluez.add_device("hci0", "0A:00:00:00:00:01", "Not seen lately")
    bluez.age_device(stale)
    paired = bluez.add_device("hci0", "0A:00:00:00:00:02", "Paired earlier")
    bluez.age_device(paired)
    bluez.mark_paired("hci0", "0A:00:00:00:00:02")
    low_energy = bluez.add_device("hci0", "4A:00:00:00:00:03", "LE tag")
    bluez.age_device(low_energy, "random")

    def found_during_the_discovery():
        wait_for(lambda: bluez.calls("/org/bluez/hci0", "StartDiscovery"), "StartDiscovery was never called",
                 step=0.01)
        bluez.add_device("hci0", "0A:00:00:00:00:04", "Found now")

    during = threading.Thread(target=found_during_the_discovery)
    during.start()
    # A discovery long enough for the device to show up during it.
    out, _, _ = btpair(system_bus, "", SIM_INQUIRY_SCALE=0.05)
    during.join()
    listed = [line.split("[Address]:")[1] for line in out.splitlines() if "[Address]:" in line]
    assert listed == ["0A:00:00:00:00:02", "0A:00:00:00:00:04", PHONE]


def test_an_updated_record_keeps_its_new_name_as_the_devices_alias(bluez, system_bus):
    _, phone = one_phone(bluez)
    nameless = bluez.add_device("hci0", "0A:0B:0C:0D:0E:10")
    rename = [str(BIN / "bluetooth_rename")]

    def renamed(address, name):
        done = subprocess.run(rename + [address, name], capture_output=True, env=env_for(system_bus.address),
                              timeout=60)
        return done.stdout.decode(), done.returncode

    assert renamed(PHONE, "工位3手机") == ("before: 测试手机\nupdate: 0\nafter: 工位3手机\n", 0)
    assert bluez.device_property(phone, "Alias") == "工位3手机"
    # Named, not paired: not trusted either.
    assert bluez.device_property(phone, "Trusted") is False
    # The same name again, or the empty name of a device without one, sets
    # no Alias: a nameless device keeps listing without a name.
    assert renamed(PHONE, "工位3手机")[0].endswith("after: 工位3手机\n")
    assert renamed("0A:0B:0C:0D:0E:10", "") == ("before: \nupdate: 0\nafter: \n", 0)
    assert bluez.device_property(nameless, "Alias") == "0A-0B-0C-0D-0E-10"
