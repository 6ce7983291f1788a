#!/usr/bin/env bash
# Instructions the program spends per key, counted by callgrind.
#
#   tools/measure_keys.sh [BINARY] [N]
#
# BINARY is the program to measure (default build/videoklub; build it first, ideally
# RelWithDebInfo). The program runs twice under `valgrind --tool=callgrind`, each time in a
# fresh temporary directory with empty Filmovi.dat and Clanovi.dat, standard input a file of
# keys and standard output /dev/null: once with N round trips into the films menu and back
# ("17" N times, then "3" to end the work) and once with 2N. The runs differ only in the 2N
# extra keys, so start-up, loading, saving and the farewell cancel out:
#
#   instructions per key = (Ir(2N) - Ir(N)) / (2N)
#
# Standard input is not a terminal, so the keys are read as plain bytes and all arrive typed
# ahead: the console shows no screen between them, and the figure is the cost of taking a key
# and drawing the next menu into the console's screen image, without the terminal renderer
# (which draws only the farewell screen, the same in both runs).
set -euo pipefail

binary=${1:-build/videoklub}
rounds=${2:-100}

if [[ ! -x $binary ]]; then
    echo "measure_keys: no program at $binary (build it first)" >&2
    exit 2
fi
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "measure_keys: N must be a positive whole number, not '$rounds'" >&2
    exit 2
fi
if ! command -v valgrind >/dev/null; then
    echo "measure_keys: valgrind is not installed (apt-get install valgrind)" >&2
    exit 2
fi
binary=$(realpath "$binary")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints callgrind's total instruction count for a session of `trips` round trips.
measure() {
    local trips=$1
    local dir=$work/run-$trips
    mkdir "$dir"
    : >"$dir/Filmovi.dat"
    : >"$dir/Clanovi.dat"
    local keys=$work/keys-$trips
    {
        for ((i = 0; i < trips; ++i)); do
            printf '17'
        done
        printf '3'
    } >"$keys"
    local out=$work/callgrind-$trips.out
    if ! (cd "$dir" && LC_ALL=C.UTF-8 TERM=xterm valgrind --tool=callgrind \
        --callgrind-out-file="$out" "$binary" <"$keys" >/dev/null 2>"$work/valgrind-$trips.log"); then
        echo "measure_keys: the program failed with $trips round trips:" >&2
        cat "$work/valgrind-$trips.log" >&2
        exit 1
    fi
    local total
    total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
    if [[ -z $total ]]; then
        echo "measure_keys: no total in $out" >&2
        exit 1
    fi
    echo "$total"
}

short=$(measure "$rounds")
long=$(measure $((2 * rounds)))
extra=$((2 * rounds))
echo "program:   $binary"
echo "Ir with $rounds round trips ($((2 * rounds + 1)) keys):   $short"
echo "Ir with $((2 * rounds)) round trips ($((4 * rounds + 1)) keys):  $long"
echo "extra keys: $extra"
awk -v a="$short" -v b="$long" -v k="$extra" \
    'BEGIN { printf "instructions per key: %.0f\n", (b - a) / k }'
