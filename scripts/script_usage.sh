#!/usr/bin/env bash
# What every script of scripts/ does with its words, sourced by each:
# --help (or -h) prints the script's opening comment as its usage and ends
# with 0, before anything is installed, built or run; `refuse_word` ends a
# script at once, with one line and exit code 2, for a word it does not
# take.

# The opening comment of the script that sourced this, without its "# ".
script_usage() {
    awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
}

# Ends the script for the word "$1".
refuse_word() {
    echo "$(basename "$0"): unknown word \"$1\" (see $(basename "$0") --help)" >&2
    exit 2
}

# For a script that takes no words: --help, or nothing at all.
no_words() {
    case "${1:-}" in
    -h | --help) script_usage; exit 0 ;;
    "") [ $# -eq 0 ] || refuse_word "" ;;
    *) refuse_word "$1" ;;
    esac
}

# For a script whose words go on to a program: `help_among PROGRAM... --
# WORDS...`. --help among the words prints the usage, then the program's
# own help (PROGRAM... --help), and the script ends.
help_among() {
    local program=() word
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        program+=("$1")
        shift
    done
    shift
    for word in "$@"; do
        case "$word" in
        -h | --help) script_usage; echo; "${program[@]}" --help; exit 0 ;;
        esac
    done
}

# A benchmark's course: `benchmark PRESET "TARGET..." PROGRAM... -- WORDS...`.
# Its help and its words' check come before anything is installed or built
# (PROGRAM names this script in both), then what PRESET needs, its build of
# the TARGETs, and PROGRAM with the words.
benchmark() {
    local preset=$1 targets=$2 program=()
    shift 2
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        program+=("$1")
        shift
    done
    shift
    BENCHRIG_SCRIPT=$(basename "$0")
    export BENCHRIG_SCRIPT
    help_among "${program[@]}" -- "$@"
    "${program[@]}" --arguments-only "$@"
    scripts/install-deps.sh "$preset"
    cmake --preset "$preset" >/dev/null
    # shellcheck disable=SC2086 # the targets are words
    cmake --build --preset "$preset" --target $targets >/dev/null
    exec "${program[@]}" "$@"
}

# Run by itself rather than sourced: its own usage.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    no_words "$@"
    echo "$(basename "$0") is sourced by the other scripts; it runs nothing by itself" >&2
    exit 2
fi
