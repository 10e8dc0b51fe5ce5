#!/usr/bin/env bash
# Times the test command (scripts/test.sh) by step, from a fresh clone of
# this repository's HEAD, as CI runs it:
#   scripts/benchmark-tests.sh [--cores N|LIST] [--runs N] [--cold]
# --cores N  runs it on N cores (taskset), e.g. 2 for the smallest machine:
#            the N that were idlest over a second before the first run
# --cores LIST  on those cores, as taskset -c takes them (e.g. 4,5 or 4-7)
# --runs N   runs it N times, each from a fresh clone (1 unless given), and
#            reports each step's median and range
# --cold     starts every run with caches of its own: an empty compiler
#            cache, and the kernel's page cache dropped (where this machine
#            lets a script drop it; it says when it cannot)
# Before each run it says whether the compiler cache and the kernel's page
# cache were warm, and after it the compiler cache's hit rate; then each
# preset's configure, build and test time with its share of the whole, each
# test's time (ctest's own), and the whole.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh

cores=""
runs=1
cold=false
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help) script_usage; exit 0 ;;
    --cores | --runs) [ $# -ge 2 ] || { echo "$0: $1 takes a value (see --help)" >&2; exit 2; }
        if [ "$1" = --cores ]; then cores=$2; else runs=$2; fi
        shift 2 ;;
    --cold) cold=true; shift ;;
    *) refuse_word "$1" ;;
    esac
done
case "$runs" in ''|*[!0-9]*|0) echo "$0: --runs takes a whole number from 1" >&2; exit 2 ;; esac

# The $1 cores that were idlest over a second, as a taskset list.
idlest_cores() {
    python3 - "$1" <<'EOF'
import os, sys, time
def idle():
    times = {}
    for line in open("/proc/stat"):
        words = line.split()
        if words[0].startswith("cpu") and words[0] != "cpu":
            core = int(words[0][3:])
            if core in os.sched_getaffinity(0):
                times[core] = (int(words[4]) + int(words[5]), sum(map(int, words[1:])))
    return times
before = idle()
time.sleep(1)
after = idle()
share = {core: (after[core][0] - before[core][0]) / max(1, after[core][1] - before[core][1]) for core in after}
count = int(sys.argv[1])
if count > len(share):
    sys.exit(f"--cores {count}: this machine lets the script use {len(share)} cores")
print(",".join(str(core) for core in sorted(sorted(share, key=share.get, reverse=True)[:count])))
EOF
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
list=""
if [ -n "$cores" ]; then
    case "$cores" in
    0) echo "$0: --cores takes a count from 1 or a list of cores" >&2; exit 2 ;;
    *[!0-9]*) list=$cores ;;
    *) list=$(idlest_cores "$cores") ;;
    esac
    taskset -c "$list" true 2>/dev/null || { echo "$0: --cores $cores: no such cores here ($list)" >&2; exit 2; }
    pin=(taskset -c "$list")
    echo "pinned to cores $list"
fi

# The compilers and emulators the test command runs most: how much of them
# is in the kernel's page cache.
page_cache_share() {
    local files=()
    for tool in /usr/lib/gcc/x86_64-linux-gnu/*/cc1plus /usr/lib/gcc/x86_64-w64-mingw32/*/cc1plus \
        /usr/bin/qemu-system-x86_64 /usr/lib/wine/wine64; do
        [ -f "$tool" ] && files+=("$tool")
    done
    command -v fincore >/dev/null || { echo "unknown (fincore, of util-linux-extra, is not installed)"; return; }
    [ ${#files[@]} -gt 0 ] || { echo "unknown (no compiler or emulator found)"; return; }
    fincore --bytes --noheadings --raw --output RES,SIZE "${files[@]}" 2>/dev/null \
        | awk '{ res += $1; size += $2 }
               END { if (size > 0) printf "%d%% of the compilers and emulators resident\n", 100 * res / size;
                     else print "unknown" }'
}

ccache_stat() {
    # $1: the statistic's name in `ccache --print-stats`.
    ccache --print-stats 2>/dev/null | awk -v name="$1" '$1 == name { print $2 }'
}

all_steps="$work/all_steps.txt"
: > "$all_steps"
status=0
for run in $(seq 1 "$runs"); do
    clone="$work/run$run"
    mkdir "$clone"
    git clone -q . "$clone/tree"
    if $cold; then
        export CCACHE_DIR="$clone/ccache"
        mkdir -p "$CCACHE_DIR"
        if sync && { echo 3 > /proc/sys/vm/drop_caches; } 2>/dev/null; then
            dropped="dropped"
        else
            dropped="could not be dropped here"
        fi
    fi
    cached_files=$(ccache_stat files_in_cache || true)
    ccache -z >/dev/null 2>&1 || true
    echo "run $run of $runs: compiler cache $([ "${cached_files:-0}" -gt 0 ] && echo "warm (${cached_files} files)" || echo cold)," \
        "kernel page cache ${dropped:+$dropped, }$(page_cache_share)"
    steps="$clone/steps.txt"
    begun=$(date +%s)
    code=0
    # The test command's own progress (a line at least every 30 s) shows
    # as it goes, indented under the run.
    set +e
    ( cd "$clone/tree" && BENCHRIG_STEP_TIMES="$steps" "${pin[@]}" bash scripts/test.sh ) 2>&1 \
        | tee "$clone/run.log" | sed -u 's/^/  | /'
    code=${PIPESTATUS[0]}
    set -e
    whole=$(( $(date +%s) - begun ))
    hits=$(( $(ccache_stat direct_cache_hit || echo 0) + $(ccache_stat preprocessed_cache_hit || echo 0) ))
    misses=$(ccache_stat cache_miss || echo 0)
    lookups=$(( hits + ${misses:-0} ))
    echo "  test command: ${whole} s on cores ${list:-all $(nproc)}, exit code $code; compiler cache hit rate" \
        "$([ "$lookups" -gt 0 ] && echo "$(( 100 * hits / lookups ))% ($hits of $lookups)" || echo "- (nothing compiled)")"
    echo "whole test $whole" >> "$all_steps"
    [ -f "$steps" ] && cat "$steps" >> "$all_steps"
    if [ "$runs" -eq 1 ]; then
        echo
        printf '%-10s %-10s %8s %7s\n' preset step seconds share
        while read -r preset step seconds; do
            printf '%-10s %-10s %8s %6s%%\n' "$preset" "$step" "$seconds" $(( 100 * seconds / (whole > 0 ? whole : 1) ))
        done < "$steps"
        echo
        echo "tests (ctest's times):"
        for log in "$clone"/tree/build/*.log; do
            preset=$(basename "$log" .log)
            grep -hE '^ *[0-9]+/[0-9]+ Test +#' "$log" | sed -E "s/^ */$preset: /" | sort -t'#' -k2 || true
        done
    fi
    if [ "$code" -ne 0 ]; then
        status=$code
    fi
    rm -rf "$clone/tree/build"
done

if [ "$runs" -gt 1 ]; then
    echo
    printf '%-10s %-10s %8s %14s\n' preset step median range
    python3 - "$all_steps" <<'EOF'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    preset, step, seconds = line.split()
    times.setdefault((preset, step), []).append(int(seconds))
for (preset, step), values in times.items():
    print(f"{preset:10} {step:10} {statistics.median(values):8g} {min(values):6d} to {max(values):<5d}")
EOF
fi
exit "$status"
