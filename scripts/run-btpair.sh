#!/usr/bin/env bash
# Builds the Linux btpair and runs it on the simulated neighbourhood
# (BTSIM_SCENARIO, or the built-in one), showing its GBK console text on a
# UTF-8 terminal. Inquiries run at a tenth of their real length unless
# SIM_TIME_SCALE says otherwise. Ends with btpair's own exit code (255 for
# its -1), or 130 when Ctrl+C ended it; a failed build shows the build's
# output and ends with its code.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh host
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
status=0
{ cmake --preset host && cmake --build --preset host --target btpair; } >"$build_log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$build_log" >&2
    echo "run-btpair.sh: the build failed; see above" >&2
    exit "$status"
fi

export SIM_TIME_SCALE="${SIM_TIME_SCALE:-0.1}"
if [ -t 0 ] && [ -t 1 ]; then
    # luit ends with its own status, not the program's: the program's is
    # handed out through a file.
    status_file=$(mktemp)
    trap 'rm -f "$status_file" "$build_log"' EXIT
    luit -encoding GBK -- sh -c '"$1"; echo $? > "$2"' sh build/host/bin/btpair "$status_file" || true
    status=$(cat "$status_file")
    # No status: Ctrl+C ended btpair and the shell around it.
    exit "${status:-130}"
fi
set +e
build/host/bin/btpair | iconv -f GBK -t UTF-8
codes=("${PIPESTATUS[@]}")
exit "${codes[0]}"
