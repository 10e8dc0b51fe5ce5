#!/usr/bin/env bash
# Installs what the project needs from Debian's packages, if it is missing.
#   scripts/install-deps.sh host    Linux build and running the programs
#   scripts/install-deps.sh NAME    that and what platform/NAME builds and
#                                   tests with (its debian-packages.txt),
#                                   e.g. bluez or windows
#   scripts/install-deps.sh all     every platform's, and the tests' (pytest,
#                                   pexpect)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/script_usage.sh
case "${1:-}" in -h | --help) script_usage; exit 0 ;; esac
[ $# -le 1 ] || refuse_word "$2"

# Configuring a preset also sets up its tests: GoogleTest's sources and
# python3 are needed for that even when only the programs are built.
host_packages=(cmake ninja-build g++ ccache nlohmann-json3-dev libicu-dev googletest python3 luit)

platform_packages() {
    grep -v '^\s*\(#\|$\)' "platform/$1/debian-packages.txt"
}

wanted=("${host_packages[@]}")
case "${1:-all}" in
host) ;;
all)
    wanted+=(python3-pytest python3-pytest-xdist python3-pexpect python3-pyte)
    for list in platform/*/debian-packages.txt; do
        name=${list#platform/}
        mapfile -t -O "${#wanted[@]}" wanted < <(platform_packages "${name%%/*}")
    done ;;
*)
    if [ ! -f "platform/$1/debian-packages.txt" ]; then
        echo "usage: $0 [host|all|NAME], NAME a folder under platform/ with a debian-packages.txt" >&2
        exit 2
    fi
    mapfile -t -O "${#wanted[@]}" wanted < <(platform_packages "$1") ;;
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
