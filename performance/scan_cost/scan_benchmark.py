"""btpair's own work on a large scan, against the least that scan needs.

Writes a one-radio neighbourhood of N devices, runs btpair and minimal_scan
on it side by side (alternating, several rounds, SIM_TIME_SCALE=0, no trace),
checks that both print the same bytes and prints the median wall time, the
peak resident memory of each and their ratios."""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchmark_words import Progress, Words, count  # noqa: E402

GOAL_TIME = 1.10
GOAL_MEMORY = 1.0


def neighbourhood(count: int) -> dict:
    names = ["测试手机 {}", "BT Headset {}", "", "蓝牙音箱-{}", "Phone {}"]
    devices = []
    for i in range(count):
        address = ":".join(f"{(i >> shift) & 0xFF:02X}" for shift in (40, 32, 24, 16, 8, 0))
        device = {"name": names[i % len(names)].format(i), "address": "A4:" + address[3:]}
        devices.append(device)
    devices[-1]["pin"] = "7315"
    return {"radios": [{"name": "测试台蓝牙适配器", "address": "00:1A:7D:DA:71:13", "devices": devices}]}


def measure(argv, env, stdin: bytes):
    """Wall time (s), peak resident memory (KiB) and output of one run."""
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.PIPE, env=env)
        process.stdin.write(stdin)
        process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        errors = process.stderr.read()
        out.seek(0)
        return elapsed, usage.ru_maxrss, out.read(), process.returncode, errors


def main() -> int:
    parser = Words(__doc__)
    parser.add_argument("--devices", type=count, default=100_000, help="devices of the neighbourhood (100,000)")
    parser.add_argument("--rounds", type=count, default=5, help="rounds of the two programs (5)")
    args = parser.parse_args()
    if args.arguments_only:
        return 0

    with tempfile.TemporaryDirectory() as folder:
        scenario = Path(folder) / "neighbourhood.json"
        data = neighbourhood(args.devices)
        scenario.write_text(json.dumps(data, ensure_ascii=False), encoding="utf-8")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("SIM_", "BTSIM_", "STAGESIM_"))}
        env.update({"SIM_TIME_SCALE": "0", "BTSIM_SCENARIO": str(scenario)})
        stdin = (data["radios"][0]["devices"][-1]["address"] + "\n7315\n").encode()

        programs = {"btpair": [str(args.bin / "btpair")], "minimal": [str(args.bin / "minimal_scan")]}
        runs = {name: [] for name in programs}
        outputs = {}
        progress = Progress()
        for done in range(args.rounds):
            progress.say(f"round {done + 1} of {args.rounds}")
            for name, argv in programs.items():
                elapsed, peak, output, code, errors = measure(argv, env, stdin)
                if code != 0:
                    print(f"{name} ended with {code}: {errors.decode(errors='replace')}", file=sys.stderr)
                    return 1
                runs[name].append((elapsed, peak))
                outputs[name] = output

    if outputs["btpair"] != outputs["minimal"]:
        print("btpair and minimal_scan printed different output", file=sys.stderr)
        return 1

    wall = {name: statistics.median(e for e, _ in r) for name, r in runs.items()}
    peak = {name: max(p for _, p in r) for name, r in runs.items()}
    print(f"scan of {args.devices} devices, {args.rounds} rounds, identical output ({len(outputs['btpair'])} bytes)")
    for name in programs:
        print(f"  {name:8} wall {wall[name] * 1000:8.1f} ms (median)   peak memory {peak[name] / 1024:7.1f} MiB")
    time_ratio = wall["btpair"] / wall["minimal"]
    memory_ratio = peak["btpair"] / peak["minimal"]
    print(f"  ratio    wall {time_ratio:.2f} (goal {GOAL_TIME})   peak memory {memory_ratio:.2f} (goal {GOAL_MEMORY})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
