#!/usr/bin/env bash
# Builds the Linux btpair and runs it on the simulated neighbourhood
# (BTSIM_SCENARIO, or the built-in one), showing its GBK console text on a
# UTF-8 terminal. Inquiries run at a tenth of their real length unless
# SIM_TIME_SCALE says otherwise. Ends with btpair's own exit code.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh host
cmake --preset host >/dev/null
cmake --build --preset host --target btpair >/dev/null

export SIM_TIME_SCALE="${SIM_TIME_SCALE:-0.1}"
if [ -t 0 ] && [ -t 1 ]; then
    # luit ends with its own status, not the program's: the program's is
    # handed out through a file.
    status_file=$(mktemp)
    trap 'rm -f "$status_file"' EXIT
    luit -encoding GBK -- sh -c '"$1"; echo $? > "$2"' sh build/host/bin/btpair "$status_file" || true
    status=$(cat "$status_file")
    exit "${status:-1}"
fi
set +e
build/host/bin/btpair | iconv -f GBK -t UTF-8
codes=("${PIPESTATUS[@]}")
exit "${codes[0]}"
