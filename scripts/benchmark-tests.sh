#!/usr/bin/env bash
# Times the test command (scripts/test.sh) by step, from a fresh clone of
# this repository's HEAD, as CI runs it:
#   scripts/benchmark-tests.sh [--cores N]
# --cores N runs it on N cores (taskset), e.g. 2 for the smallest machine.
# Prints each preset's configure, build and test time with its share of the
# whole, then each test's time (ctest's own), and the whole.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=""
while [ $# -gt 0 ]; do
    case "$1" in
    --cores) cores=$2; shift 2 ;;
    *) echo "usage: $0 [--cores N]" >&2; exit 2 ;;
    esac
done

clone=$(mktemp -d)
trap 'rm -rf "$clone"' EXIT
git clone -q . "$clone/tree"
steps="$clone/steps.txt"
pin=()
if [ -n "$cores" ]; then
    last=$(( cores - 1 ))
    pin=(taskset -c "0-$last")
fi

begun=$(date +%s)
status=0
( cd "$clone/tree" && BENCHRIG_STEP_TIMES="$steps" "${pin[@]}" bash scripts/test.sh ) > "$clone/run.log" 2>&1 || status=$?
whole=$(( $(date +%s) - begun ))

echo "test command: ${whole} s on ${cores:-$(nproc)} cores, exit code $status"
echo
printf '%-10s %-10s %8s %7s\n' preset step seconds share
while read -r preset step seconds; do
    printf '%-10s %-10s %8s %6s%%\n' "$preset" "$step" "$seconds" $(( 100 * seconds / (whole > 0 ? whole : 1) ))
done < "$steps"
echo
echo "tests (ctest's times):"
grep -hE '^ *[0-9]+/[0-9]+ Test +#' "$clone"/tree/build/*.log | sed -E 's/^ *//' | sort -t'#' -k2 || true
[ "$status" -eq 0 ] || { echo; tail -40 "$clone/run.log"; }
exit "$status"
