"""btpair's BlueZ build against a mock bluetoothd on a private system bus:
the same dialogue as on Windows, in UTF-8, pairing through BlueZ."""

import os
import subprocess

import pytest

from btpair_text import ADDRESS_PROMPT, CODE_PROMPT, FAILED, PAIRED, RESCAN, TITLE, WRONG_CODE
from mock_bluez import MockBluez, SystemBus
from support import BIN, first_lines

BTPAIR = [str(BIN / "btpair")]
AGENT = "/org/benchrig/btpair/agent"

PHONE = "0A:0B:0C:0D:0E:0F"


@pytest.fixture(scope="module")
def system_bus(tmp_path_factory):
    bus = SystemBus(tmp_path_factory.mktemp("bus"))
    yield bus
    bus.stop()


@pytest.fixture
def bluez(system_bus):
    mock = MockBluez()
    yield mock
    mock.stop()


# A fiftieth of the real waits: an inquiry of 0.77 s, at most 2.4 s for Pair.
TIME_SCALE = 0.02


def env_for(address, **settings):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("SIM_", "BTSIM_", "STAGESIM_"))}
    env.update({"SIM_TIME_SCALE": str(TIME_SCALE), "DBUS_SYSTEM_BUS_ADDRESS": address})
    env.update({k: str(v) for k, v in settings.items()})
    return env


def btpair(system_bus, stdin: str):
    done = subprocess.run(BTPAIR, input=stdin.encode(), capture_output=True, env=env_for(system_bus.address),
                          timeout=60)
    return done.stdout.decode("utf-8"), done.stderr.decode("utf-8"), done.returncode


def first_lines_and_errors(address, count, timeout=30):
    """Runs btpair until it has printed `count` lines, ends it, and returns
    those lines and all it wrote to standard error."""
    head = first_lines(BTPAIR, count, env_for(address), timeout=timeout)
    return head.texts(), head.stderr.decode()


def one_phone(bluez, **pairing):
    adapter = bluez.add_adapter("hci0", "测试台")
    device = bluez.add_device("hci0", PHONE, "测试手机")
    if pairing:
        bluez.set_pairing(device, **pairing)
    return adapter, device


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
        "3 [Name]:" + "长" * 248 + "\t[Address]:0A:0B:0C:0D:0E:11",
        "找到蓝牙设备，继续配对操作。",
        ADDRESS_PROMPT + "未找到MAC地址为  的设备。",
        ""])
    # The unpowered adapter is passed over, and said so once.
    assert (err, code) == ('btpair: adapter hci1 ("Spare") is not powered; it is passed over\n', FAILED)
    assert bluez.calls(bench, "SetDiscoveryFilter") == [[{"Transport": "bredr"}]]
    assert len(bluez.calls(bench, "StartDiscovery")) == len(bluez.calls(bench, "StopDiscovery")) == 1
    assert bluez.calls(spare, "StartDiscovery") == []


PAIRINGS = [
    # (what BlueZ asks, the device's secret, the code typed, outcome)
    ("pin", "7315", "7315", PAIRED),
    ("pin", "7315", "0000", WRONG_CODE),
    ("pin", "配对", "配对", PAIRED),
    ("passkey", "123456", "123456", PAIRED),
    ("passkey", "12345", "12a", WRONG_CODE),
    ("passkey", "1", "1234567", WRONG_CODE),
    ("confirm", "42", "000042", PAIRED),
    ("confirm", "42", "000043", WRONG_CODE),
    ("confirm", "42", "42", WRONG_CODE),
    ("display", "7315", "7315", WRONG_CODE),
]


@pytest.mark.parametrize("request_,secret,typed,outcome", PAIRINGS)
def test_the_agent_answers_bluez_with_the_typed_code(bluez, system_bus, request_, secret, typed, outcome):
    _, device = one_phone(bluez, request=request_, secret=secret)

    out, err, code = btpair(system_bus, f"{PHONE}\n{typed}\n")

    assert out.endswith(CODE_PROMPT + f"您输入的配对码为: {typed}\n{outcome}\n")
    assert (err, code) == ("", 0 if outcome == PAIRED else FAILED)
    assert bluez.calls("/org/bluez", "RegisterAgent") == [[AGENT, "KeyboardDisplay"]]
    assert bluez.calls("/org/bluez", "RequestDefaultAgent") == [[AGENT]]
    assert bluez.calls("/org/bluez", "UnregisterAgent") == [[AGENT]]
    assert bluez.device_property(device, "Paired") == (outcome == PAIRED)
    # Paired on Windows, a device reconnects without asking: trusted here.
    assert bluez.device_property(device, "Trusted") == (outcome == PAIRED)


ERRORS = [
    ("org.bluez.Error.AuthenticationFailed", WRONG_CODE),
    ("org.bluez.Error.AuthenticationRejected", WRONG_CODE),
    ("org.bluez.Error.AuthenticationCanceled", "用户取消了身份验证或配对操作"),
    ("org.bluez.Error.AuthenticationTimeout", "操作超时"),
    ("org.bluez.Error.ConnectionAttemptFailed", "蓝牙设备未连接"),
    ("org.bluez.Error.InProgress", "蓝牙堆栈忙"),
    ("org.bluez.Error.AlreadyExists", "没有更多的设备可以配对"),
    ("org.bluez.Error.InvalidArguments", "传递给函数的参数无效"),
    ("org.bluez.Error.NotSupported", "不支持请求的操作"),
    ("org.bluez.Error.NotReady", "设备不可用"),
    ("org.freedesktop.DBus.Error.NoReply", "操作超时"),
    ("org.freedesktop.DBus.Error.Timeout", "操作超时"),
    ("org.bluez.Error.Failed", "通用失败错误"),
]


@pytest.mark.parametrize("error,message", ERRORS)
def test_each_bluez_error_is_told_in_the_windows_words(bluez, system_bus, error, message):
    _, device = one_phone(bluez, error=error)
    out, _, code = btpair(system_bus, f"{PHONE}\n7315\n")
    assert out.endswith(f"您输入的配对码为: 7315\n{message}\n")
    assert code == FAILED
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


def test_without_an_adapter_it_rescans_quietly(bluez, system_bus):
    printed, errors = first_lines_and_errors(system_bus.address, 3)
    assert printed == [RESCAN] * 3
    assert errors == ""


def test_without_bluez_on_the_bus_it_rescans_and_says_why_once(system_bus):
    printed, errors = first_lines_and_errors(system_bus.address, 3)
    assert printed == [RESCAN] * 3
    [line] = errors.splitlines()
    assert "BlueZ" in line and "bluetoothd" in line


def test_without_a_system_bus_it_rescans_and_says_why_once(tmp_path):
    printed, errors = first_lines_and_errors(f"unix:path={tmp_path}/no-bus", 3)
    assert printed == [RESCAN] * 3
    [line] = errors.splitlines()
    assert "system D-Bus" in line
