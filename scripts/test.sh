#!/usr/bin/env bash
# Installs what is missing, builds every preset of CMakePresets.json and runs
# every test:
#   host       the programs against the simulated platform (unit and dialogue tests)
#   host-asan  the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   bluez      btpair on BlueZ, tested against a mock BlueZ on a private D-Bus
#              and against the real bluetoothd in two QEMU guests (tests/realstack)
#   windows    the .exe files, the simulated libraries and the release package,
#              tested under Wine (btpair.exe against the host build's btpair)
# Every preset runs even when another one fails (host first, the others side
# by side, their tests in parallel too); each preset's output follows whole,
# then a table of the results, and the exit code is non-zero when any preset
# failed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all || exit 1

# Every configure preset of CMakePresets.json, in its order.
mapfile -t presets < <(python3 -c 'import json; print("\n".join(p["name"] for p in json.load(open("CMakePresets.json"))["configurePresets"]))')
jobs=$(nproc 2>/dev/null || echo 2)

# Configures, builds and tests one preset; its output goes to build/<preset>.log.
run_preset() {
    local preset=$1 log="build/$1.log" result
    mkdir -p build
    {
        if ! cmake --preset "$preset"; then
            result="configure failed"
        elif ! cmake --build --preset "$preset"; then
            result="build failed"
        elif ! ctest --preset "$preset" -j "$jobs"; then
            result="tests failed"
        else
            result="passed"
        fi
        echo "$result" > "build/$preset.result"
    } > "$log" 2>&1
}

# The first preset (host) goes first: the Windows tests compare with its
# programs. The others share nothing and run side by side; each one's output
# is shown whole once it is done.
rm -f build/*.result
run_preset "${presets[0]}"
pids=()
for preset in "${presets[@]:1}"; do
    run_preset "$preset" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || true
done

results=()
failed=0
for preset in "${presets[@]}"; do
    echo "=== $preset"
    cat "build/$preset.log"
    result=$(cat "build/$preset.result" 2>/dev/null || echo "did not finish")
    results+=("$result")
    [ "$result" = passed ] || failed=$((failed + 1))
done

echo
echo "=== summary"
printf '%-10s %s\n' preset result
for i in "${!presets[@]}"; do
    printf '%-10s %s\n' "${presets[$i]}" "${results[$i]}"
done
echo "presets: $(( ${#presets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
