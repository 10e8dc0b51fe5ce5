#!/usr/bin/env bash
# BlueZ benchmarks: builds the bluez preset's btpair and the benchmarks'
# yardsticks, runs each figure side by side against the tests' mock BlueZ
# (the listing, eight adapters, a name with U+FFFF, the start-up) and prints
# each with its goal. Extra arguments go to the benchmark (--devices N,
# --rounds N, --start-rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh
benchmark bluez "btpair minimal_bluez_scan sdbus_start" /usr/bin/python3 performance/bluez_scan/bluez_scan_benchmark.py --bin build/bluez/bin -- "$@"
