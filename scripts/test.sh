#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
#   host       the programs against the simulated platform (unit and dialogue tests)
#   host-asan  the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   bluez      btpair on BlueZ, tested against a mock BlueZ on a private D-Bus
#   windows    the .exe files and the release package, tested under Wine
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all

for preset in host host-asan bluez windows; do
    echo "=== $preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
