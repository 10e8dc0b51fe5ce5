#!/bin/sh
# prefix.sh up|down PREFIX WINE WINESERVER
# up: makes the test prefix and starts its persistent wineserver, all output
# detached; down: stops that server.
set -eu
action=$1
export WINEPREFIX=$2
wine=$3
wineserver=$4
export WINEDEBUG=-all

case $action in
up)
    mkdir -p "$WINEPREFIX"
    # A server of the last run that is still ending would refuse the new one.
    "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    "$wineserver" -p </dev/null >/dev/null 2>&1
    "$wine" wineboot.exe --init </dev/null >/dev/null 2>&1
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
down)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    echo "Wine prefix stopped: $WINEPREFIX"
    ;;
esac
