#!/usr/bin/env bash
# Installs what is missing, builds every preset of CMakePresets.json and runs
# every test:
#   host       the programs against the simulated platform (unit and dialogue tests)
#   host-asan  the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   bluez      btpair on BlueZ, tested against a mock BlueZ on a private D-Bus
#              and against the real bluetoothd in QEMU guests (tests/realstack)
#   windows    the .exe files, the simulated libraries and the release package,
#              tested under Wine (btpair.exe against the host build's btpair)
# Every preset runs even when another one fails, all side by side (the
# Windows tests once the host build is there). Progress shows as it goes: each
# preset's configure, build and test steps as they end, each test as it
# ends with its time, and a line at least every 30 s while a step runs. Each
# preset's whole output lands in build/<preset>.log; a failed preset's is
# shown after the progress, where the reader looks first, then a table of
# the results. The exit code is non-zero when any preset failed.
#
# BENCHRIG_STEP_TIMES=FILE appends each step's time to FILE, one
# "preset step seconds" a line (scripts/benchmark-tests.sh uses it).
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh
no_words "$@"

started=$SECONDS
say() { printf '[%4ss] %s\n' $((SECONDS - started)) "$*"; }

mkdir -p build
rm -f build/*.result build/*.step build/*.built
# While steps run, from the start: every 30 s, what is running (the install,
# or what each running preset is at: a build's last [done/total]). Its nap
# is ended with it, so that nothing holds the output open after the end.
heartbeat() {
    local nap
    trap 'kill $nap 2>/dev/null; exit 0' TERM
    while :; do
        sleep 30 &
        nap=$!
        wait $nap
        local preset line step_file
        if [ -f build/install.running ]; then
            say "installing what is missing: still running"
            continue
        fi
        for step_file in build/*.step; do
            [ -f "$step_file" ] || continue
            preset=$(basename "$step_file" .step)
            line=$(cat "$step_file" 2>/dev/null)
            if [ "$line" = build ]; then
                line="build $(grep -o '^\[[0-9]*/[0-9]*\]' "build/$preset.log" | tail -1)"
            fi
            say "$preset: $line still running"
        done
    done
}
heartbeat &
beating=$!
trap 'kill $beating 2>/dev/null' EXIT

say "installing what is missing (scripts/install-deps.sh all)"
touch build/install.running
scripts/install-deps.sh all > build/install.log 2>&1 || { cat build/install.log; exit 1; }
rm -f build/install.running

# Every configure preset of CMakePresets.json, in its order.
mapfile -t presets < <(python3 -c 'import json; print("\n".join(p["name"] for p in json.load(open("CMakePresets.json"))["configurePresets"]))')
jobs=$(nproc 2>/dev/null || echo 2)
pids=()

# Says how step $2 of preset $1 ended ($3) and after how many seconds ($4),
# and notes that time in BENCHRIG_STEP_TIMES.
ended() {
    [ -n "${BENCHRIG_STEP_TIMES:-}" ] && echo "$1 $2 $4" >> "$BENCHRIG_STEP_TIMES"
    say "$1: $2 $3 in $4 s"
}

# Runs one step of a preset, its output appended to build/<preset>.log;
# says when it ends and how long it took.
step() {
    local preset=$1 name=$2 begun=$SECONDS
    shift 2
    echo "$name" > "build/$preset.step"
    "$@" >> "build/$preset.log" 2>&1
    local code=$?
    ended "$preset" "$name" "$([ $code -eq 0 ] && echo done || echo FAILED)" $((SECONDS - begun))
    return $code
}

# Runs the tests of a preset, saying each one as it ends (ctest's own line).
run_tests() {
    local preset=$1
    ctest --preset "$preset" -j "$jobs" 2>&1 | tee -a "build/$preset.log" \
        | grep --line-buffered -E '^ *[0-9]+/[0-9]+ Test +#' \
        | while IFS= read -r line; do say "$preset: ${line#"${line%%[![:space:]]*}"}"; done
    return "${PIPESTATUS[0]}"
}

# Configures and builds one preset; false when either failed (the result
# says which).
build_preset() {
    local preset=$1
    : > "build/$preset.log"
    if ! step "$preset" configure cmake --preset "$preset"; then
        echo "configure failed" > "build/$preset.result"
    elif ! step "$preset" build cmake --build --preset "$preset"; then
        echo "build failed" > "build/$preset.result"
    else
        return 0
    fi
    rm -f "build/$preset.step"
    return 1
}

# Tests one built preset.
test_preset() {
    local preset=$1 result ending
    echo test > "build/$preset.step"
    local begun=$SECONDS
    # "host: tests failed in 26 s" as it goes; "tests failed" in the table.
    if run_tests "$preset"; then result="passed" ending="passed"; else result="tests failed" ending="failed"; fi
    ended "$preset" tests "$ending" $((SECONDS - begun))
    rm -f "build/$preset.step"
    echo "$result" > "build/$preset.result"
}

run_preset() {
    build_preset "$1" && { echo built > "build/$1.built"; test_preset "$1"; }
}

# Waits until preset $1 has been built (true) or has failed (false, and
# preset $2, whose tests need it, is not tested).
await_build() {
    echo "waiting for the $1 build" > "build/$2.step"
    until [ -e "build/$1.built" ] || [ -e "build/$1.result" ]; do
        sleep 1
    done
    if [ ! -e "build/$1.built" ]; then
        echo "not tested: the $1 build failed" > "build/$2.result"
        rm -f "build/$2.step"
        return 1
    fi
}


# Every preset builds and tests side by side, bluez first: its real-stack
# guests are the longest chain, and mostly wait on their own timers, so the
# other presets run at a lower priority and fill the gaps (on few cores,
# they would otherwise hold the guests back). The Windows tests compare
# with the host build's programs, so they wait for that build.
ordered=()
for preset in "${presets[@]}"; do
    if [ "$preset" = bluez ]; then ordered=(bluez "${ordered[@]}"); else ordered+=("$preset"); fi
done
say "presets: ${ordered[*]} side by side, all but bluez at a lower priority"
for preset in "${ordered[@]}"; do
    (
        [ "$preset" = bluez ] || renice -n 10 -p "$BASHPID" > /dev/null
        if [ "$preset" = windows ]; then
            build_preset windows && await_build host windows && test_preset windows
        else
            run_preset "$preset"
        fi
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || true
done
kill $beating 2>/dev/null
wait $beating 2>/dev/null

results=()
failed=0
for preset in "${presets[@]}"; do
    result=$(cat "build/$preset.result" 2>/dev/null || echo "did not finish")
    results+=("$result")
    if [ "$result" != passed ]; then
        failed=$((failed + 1))
        echo
        echo "=== $preset: $result (build/$preset.log)"
        cat "build/$preset.log"
    fi
done

echo
echo "=== summary ($((SECONDS - started)) s; every preset's output in build/<preset>.log)"
printf '%-10s %s\n' preset result
for i in "${!presets[@]}"; do
    printf '%-10s %s\n' "${presets[$i]}" "${results[$i]}"
done
echo "presets: $(( ${#presets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
