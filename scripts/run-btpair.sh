#!/usr/bin/env bash
# Builds the Linux btpair and runs it on the simulated neighbourhood
# (BTSIM_SCENARIO, or the built-in one), showing its GBK console text on a
# UTF-8 terminal. Inquiries run at a tenth of their real length unless
# SIM_TIME_SCALE says otherwise. Ends with btpair's own exit code (255 for
# its -1), or 130 when Ctrl+C ended it; a failed build shows the build's
# output and ends with its code.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh
no_words "$@"

# What it is doing, within a moment of its start: a first run installs
# and compiles for a minute or two before btpair shows anything.
say() { echo "run-btpair.sh: $*" >&2; }
say "检查并安装缺少的软件包（scripts/install-deps.sh host）…"
scripts/install-deps.sh host
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
say "编译 btpair（cmake --preset host；第一次要一两分钟）…"
status=0
{ cmake --preset host && cmake --build --preset host --target btpair; } >"$build_log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$build_log" >&2
    say "编译失败，见上面的输出（the build failed）"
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
# Input or output is no terminal (a pipe, a file, | tee): no luit, which
# needs one. Both streams are turned from GBK into UTF-8 as they come, so
# that prompts show when they are written and the count line reads right
# on a terminal that standard error still is.
to_utf8() {
    python3 -c '
import codecs, os
decoder = codecs.getincrementaldecoder("gbk")("replace")
while True:
    chunk = os.read(0, 65536)
    os.write(1, decoder.decode(chunk, final=not chunk).encode())
    if not chunk:
        break
'
}
exec 3> >(to_utf8 >&2)
converter=$!
set +e
build/host/bin/btpair 2>&3 | to_utf8
codes=("${PIPESTATUS[@]}")
# What btpair wrote last on standard error is out before the script ends.
exec 3>&-
wait "$converter" 2>/dev/null
exit "${codes[0]}"
