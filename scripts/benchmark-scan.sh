#!/usr/bin/env bash
# Scan-cost benchmark: builds the host preset's btpair and the benchmark's
# minimal program, runs both on a 100,000-device neighbourhood and prints
# their wall times, peak memory and ratios. Extra arguments go to the
# benchmark (--devices N, --rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh
benchmark host "btpair minimal_scan" python3 performance/scan_cost/scan_benchmark.py --bin build/host/bin -- "$@"
