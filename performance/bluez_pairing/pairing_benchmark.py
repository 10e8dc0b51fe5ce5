"""The pairing step on the real BlueZ (the host's release, in two QEMU guests
as the real-stack suite boots them): btpair against least_work_pairing, a
libdbus program that does only the necessary steps (a DisplayOnly agent
registered before the code is typed, Pair answering the agent as btpair
does, the outcome's line, Trusted, the agent unregistered), in turn, each
timed in the station guest from the typed code's line end to the outcome's
line. Prints the medians of the rounds and their ratio; goal 1.05."""

import json
import shutil
import statistics
import sys
import tempfile
import threading
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "tests" / "realstack"), str(ROOT / "tests" / "bluez"), str(ROOT / "tests"),
                str(ROOT / "performance")]

from benchmark_words import Words, count  # noqa: E402
from realstack import run_cases  # noqa: E402

GOAL = 1.05
CACHE = Path("/var/cache/benchrig-realstack")


def cases(rounds):
    """Each round both programs, in turns that alternate which goes first."""
    order = []
    # The first case is btpair's: its listing gives the device's address.
    for k in range(rounds):
        order += ["btpair", "least"] if k % 2 == 0 else ["least", "btpair"]
    return [{"name": f"{program} {k // 2 + 1}", "capability": "DisplayYesNo", "code": "7315", "bench": program}
            for k, program in enumerate(order)]


def main():
    parser = Words(__doc__)
    parser.add_argument("--rounds", type=count, default=16, help="rounds of both programs (default 16)")
    words = parser.parse_args()
    if words.arguments_only:
        return 0
    shared = Path(tempfile.mkdtemp(prefix="pairing-benchmark-"))
    shutil.copy(words.bin / "least_work_pairing", shared)
    planned = cases(words.rounds)
    settings = {"SIM_TIME_SCALE": 1, "SIM_INQUIRY_SCALE": 0.05, "DEVICE_NAME": "测试手机", "TEMPORARY_TIMEOUT": 30}
    print(f"booting a station and a device, then {len(planned)} pairings in turn ({shared})", flush=True)
    done = threading.Event()

    def progress():
        while not done.wait(20):
            results = shared / "results.json"
            ran = len(json.loads(results.read_text())) if results.exists() else 0
            print(f"  ... {ran} of {len(planned)} pairings done", flush=True)

    threading.Thread(target=progress, daemon=True).start()
    try:
        found = run_cases(CACHE, shared, words.bin / "btpair", planned, settings, timeout=60 + 30 * len(planned))
    finally:
        done.set()
    times = {"btpair": [], "least": []}
    for result in found:
        program = result["case"].split()[0]
        if result.get("to_result") is None or result["code"] != 0:
            print(f"{result['case']}: no outcome line (exit {result['code']}): {result['stderr'][-200:]!r}")
            continue
        times[program].append(result["to_result"])
    if not times["btpair"] or not times["least"]:
        print("too few pairings to compare", flush=True)
        return 1
    ours, least = statistics.median(times["btpair"]), statistics.median(times["least"])
    print(f"typed code to the outcome's line, medians of {len(times['btpair'])} and {len(times['least'])} "
          f"pairings: btpair {ours * 1000:.1f} ms, least_work_pairing {least * 1000:.1f} ms, "
          f"ratio {ours / least:.2f} (goal {GOAL})", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
