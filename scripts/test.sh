#!/usr/bin/env bash
# Installs what is missing, builds every preset of CMakePresets.json and runs
# every test:
#   host       the programs against the simulated platform (unit and dialogue tests)
#   host-asan  the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   bluez      btpair on BlueZ, tested against a mock BlueZ on a private D-Bus
#   windows    the .exe files, the simulated libraries and the release package,
#              tested under Wine (btpair.exe against the host build's btpair)
# Every preset runs even when an earlier one fails; a table of the results
# closes the run, and the exit code is non-zero when any preset failed.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all || exit 1

# Every configure preset of CMakePresets.json, in its order.
mapfile -t presets < <(python3 -c 'import json; print("\n".join(p["name"] for p in json.load(open("CMakePresets.json"))["configurePresets"]))')
results=()
failed=0
for preset in "${presets[@]}"; do
    echo "=== $preset"
    if ! cmake --preset "$preset"; then
        results+=("configure failed")
    elif ! cmake --build --preset "$preset"; then
        results+=("build failed")
    elif ! ctest --preset "$preset"; then
        results+=("tests failed")
    else
        results+=("passed")
        continue
    fi
    failed=$((failed + 1))
done

echo
echo "=== summary"
printf '%-10s %s\n' preset result
for i in "${!presets[@]}"; do
    printf '%-10s %s\n' "${presets[$i]}" "${results[$i]}"
done
echo "presets: $(( ${#presets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
