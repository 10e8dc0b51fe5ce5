#!/usr/bin/env bash
# The pairing benchmark: builds the bluez preset's btpair and the least work
# pairing client, boots the real-stack suite's station and device guests
# (the host's BlueZ) and times both programs' pairing step in turn, from the
# typed code to the outcome's line, with its goal. Extra arguments go to the
# benchmark (--rounds N).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh
benchmark bluez "btpair least_work_pairing" /usr/bin/python3 performance/bluez_pairing/pairing_benchmark.py --bin build/bluez/bin -- "$@"
