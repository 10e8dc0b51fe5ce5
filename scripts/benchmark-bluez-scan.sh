#!/usr/bin/env bash
# BlueZ listing benchmark: builds the bluez preset's btpair and the
# benchmark's one-snapshot client, runs both against the tests' mock BlueZ
# with 1,000 and 5,000 devices and prints their median wall times and
# ratios. Extra arguments go to the benchmark (--devices N..., --rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh bluez
cmake --preset bluez >/dev/null
cmake --build --preset bluez --target btpair minimal_bluez_scan >/dev/null
exec /usr/bin/python3 performance/bluez_scan/bluez_scan_benchmark.py --bin build/bluez/bin "$@"
