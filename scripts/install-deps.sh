#!/usr/bin/env bash
# Installs what the project needs from Debian's packages, if it is missing.
#   scripts/install-deps.sh host   Linux build and running the programs
#   scripts/install-deps.sh bluez  the BlueZ build of btpair (sdbus-c++)
#   scripts/install-deps.sh all    all of these, the Windows cross build, Wine
#                                  and the tests (a private D-Bus and a mock BlueZ)
set -euo pipefail

# Configuring a preset also sets up its tests: GoogleTest's sources and
# python3 are needed for that even when only the programs are built.
host_packages=(cmake ninja-build g++ nlohmann-json3-dev googletest python3 luit)
bluez_packages=(cmake ninja-build g++ nlohmann-json3-dev python3 pkg-config libsdbus-c++-dev libsystemd-dev)
all_packages=("${host_packages[@]}" "${bluez_packages[@]}" python3-pytest
              dbus python3-dbusmock
              g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)

case "${1:-all}" in
host) wanted=("${host_packages[@]}") ;;
bluez) wanted=("${bluez_packages[@]}") ;;
all) wanted=("${all_packages[@]}") ;;
*) echo "usage: $0 [host|bluez|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
