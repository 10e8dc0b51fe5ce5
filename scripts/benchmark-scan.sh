#!/usr/bin/env bash
# Scan-cost benchmark: builds the host preset's btpair and the benchmark's
# minimal program, runs both on a 100,000-device neighbourhood and prints
# their wall times, peak memory and ratios. Extra arguments go to the
# benchmark (--devices N, --rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh
# The benchmark names this script in its help and its refusals.
export BENCHRIG_SCRIPT=$(basename "$0")
benchmark=(python3 performance/scan_cost/scan_benchmark.py --bin build/host/bin)
help_among "${benchmark[@]}" -- "$@"
# The benchmark's words are checked before anything is built.
"${benchmark[@]}" --arguments-only "$@"

scripts/install-deps.sh host
cmake --preset host >/dev/null
cmake --build --preset host --target btpair minimal_scan >/dev/null
exec "${benchmark[@]}" "$@"
