#!/usr/bin/env bash
# Times the test command (scripts/test.sh) by step, from a fresh clone of
# this repository's HEAD, as CI runs it:
#   scripts/benchmark-tests.sh [--cores N] [--runs N] [--cold]
# --cores N  runs it on N cores (taskset), e.g. 2 for the smallest machine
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

cores=""
runs=1
cold=false
while [ $# -gt 0 ]; do
    case "$1" in
    --cores) cores=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cold) cold=true; shift ;;
    *) echo "usage: $0 [--cores N] [--runs N] [--cold]" >&2; exit 2 ;;
    esac
done
case "$runs" in ''|*[!0-9]*|0) echo "$0: --runs takes a whole number from 1" >&2; exit 2 ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
if [ -n "$cores" ]; then
    pin=(taskset -c "0-$(( cores - 1 ))")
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
    ( cd "$clone/tree" && BENCHRIG_STEP_TIMES="$steps" "${pin[@]}" bash scripts/test.sh ) > "$clone/run.log" 2>&1 || code=$?
    whole=$(( $(date +%s) - begun ))
    hits=$(( $(ccache_stat direct_cache_hit || echo 0) + $(ccache_stat preprocessed_cache_hit || echo 0) ))
    misses=$(ccache_stat cache_miss || echo 0)
    lookups=$(( hits + ${misses:-0} ))
    echo "  test command: ${whole} s on ${cores:-$(nproc)} cores, exit code $code; compiler cache hit rate" \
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
        grep -hE '^ *[0-9]+/[0-9]+ Test +#' "$clone"/tree/build/*.log | sed -E 's/^ *//' | sort -t'#' -k2 || true
    fi
    if [ "$code" -ne 0 ]; then
        status=$code
        echo
        tail -40 "$clone/run.log"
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
