"""Neighbourhood files for the simulated Bluetooth: how the tests build and
write them, and the neighbourhoods that change between inquiries, or that
start with devices this computer knows, with what btpair prints on them (the
same bytes from every build of btpair over the simulated Bluetooth)."""

import json
from pathlib import Path

from btpair_text import ADDRESS_PROMPT, CODE_PROMPT, NO_MORE_ITEMS, NOT_CONNECTED, PAIRED, RESCAN, TITLE
from support import gbk, lines

BENCH_NAME = "Bench"
BENCH_ADDRESS = "00:1A:7D:DA:71:13"
RADIO = f"[Local Device Name]:{BENCH_NAME}\t[Local Device Address]: {BENCH_ADDRESS}"


def radio(*devices, name=BENCH_NAME, address=BENCH_ADDRESS):
    """One radio of a neighbourhood, with `devices` in range of it."""
    return {"name": name, "address": address, "devices": list(devices)}


def neighbourhood(*devices, **radio_fields):
    """A neighbourhood of one radio (the bench's unless `radio_fields` say
    otherwise) with `devices` in range."""
    return {"radios": [radio(*devices, **radio_fields)]}


def write_neighbourhood(folder: Path, data: dict, name="neighbourhood.json") -> Path:
    """Writes `data` as a neighbourhood file in `folder` and returns its path,
    for BTSIM_SCENARIO."""
    path = Path(folder) / name
    path.write_text(json.dumps(data, ensure_ascii=False), encoding="utf-8")
    return path


def _empty_scan():
    return lines(RADIO, TITLE, RESCAN)


# Switched on late: nothing is in range at the first inquiry, the second
# finds the phone.
LATE = neighbourhood(
    {"name": "测试手机", "address": "A4:50:46:0B:3C:7E", "pin": "7315", "in_range_from": 2},
)
LATE_TYPED = b"A4:50:46:0B:3C:7E\n7315\n"
LATE_OUTPUT = (
    _empty_scan()
    + lines(RADIO, TITLE, "1 [Name]:测试手机\t[Address]:A4:50:46:0B:3C:7E", "找到蓝牙设备，继续配对操作。")
    + gbk(ADDRESS_PROMPT + CODE_PROMPT) + lines("您输入的配对码为: 7315", PAIRED)
)

# Paired before the program started, and out of range: listed all the same,
# as Windows lists the devices it knows, and not paired again.
ALREADY_PAIRED = neighbourhood(
    {"name": "旧耳机", "address": "00:0D:18:A1:02:5F", "state": "paired", "in_range_from": 9},
    {"name": "Remembered", "address": "0A:00:00:00:00:02", "state": "remembered", "in_range_from": 9},
)
ALREADY_PAIRED_TYPED = b"00:0D:18:A1:02:5F\n7315\n"
ALREADY_PAIRED_OUTPUT = (
    lines(RADIO, TITLE, "1 [Name]:旧耳机\t[Address]:00:0D:18:A1:02:5F",
          "2 [Name]:Remembered\t[Address]:0A:00:00:00:00:02", "找到蓝牙设备，继续配对操作。")
    + gbk(ADDRESS_PROMPT + CODE_PROMPT) + lines("您输入的配对码为: 7315", NO_MORE_ITEMS)
)
# The remembered device of the same neighbourhood is out of range.
REMEMBERED_TYPED = b"0A:00:00:00:00:02\n7315\n"
REMEMBERED_LAST_LINE = lines("您输入的配对码为: 7315", NOT_CONNECTED)
