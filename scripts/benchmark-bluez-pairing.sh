#!/usr/bin/env bash
# The pairing benchmark: builds the bluez preset's btpair and the least work
# pairing client, boots the real-stack suite's station and device guests
# (the host's BlueZ) and times both programs' pairing step in turn, from the
# typed code to the outcome's line, with its goal. Extra arguments go to the
# benchmark (--rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh
# The benchmark names this script in its help and its refusals.
export BENCHRIG_SCRIPT=$(basename "$0")
benchmark=(/usr/bin/python3 performance/bluez_pairing/pairing_benchmark.py --bin build/bluez/bin)
help_among "${benchmark[@]}" -- "$@"
# The benchmark's words are checked before anything is built.
"${benchmark[@]}" --arguments-only "$@"

scripts/install-deps.sh bluez
cmake --preset bluez >/dev/null
cmake --build --preset bluez --target btpair least_work_pairing >/dev/null
exec "${benchmark[@]}" "$@"
