#!/usr/bin/env bash
# Instructions the program spends per key, counted by callgrind.
#
#   tools/measure_keys.sh [--typed-ahead | --drawn] [BINARY] [N]
#
# BINARY is the program to measure (default build/videoklub; build it first, ideally
# RelWithDebInfo). Every run is under `valgrind --tool=callgrind`, in a fresh temporary
# directory with empty Filmovi.dat and Clanovi.dat, with N round trips into the films menu and
# back ("1" "7" N times, then "3" to end the work) and again with 2N. The runs differ only in
# the 2N extra keys, so start-up, loading, saving and the farewell cancel out:
#
#   instructions per key = (Ir(2N) - Ir(N)) / (2N)
#
# Two ways of giving the keys (both by default, or only the one named):
#
# --typed-ahead  Standard input is a file of keys and standard output /dev/null. Standard input
#                is not a terminal, so the keys are read as plain bytes and all arrive typed
#                ahead: the console shows no screen between them, and the figure is the cost of
#                taking a key and drawing the next menu into the console's screen image,
#                without the terminal renderer (which draws only the farewell screen, the same
#                in both runs).
#
# --drawn        The program runs on an 80x25 terminal in a tmux server of this script's own
#                (socket measure2-PID, status line off, TERM=xterm-256color, LANG=C.UTF-8). The
#                keys are typed one at a time: after each key the script waits until the screen
#                shows the menu the key leads to and the program is blocked in poll() waiting
#                for the next key. So every menu is drawn by the real terminal code (renderer,
#                write to the terminal) and the figure is the cost per key with drawing.
#                Waiting costs the program no instructions: it sleeps in poll() until the key
#                comes. MEASURE_KEYS_TIMEOUT (seconds, default 60) bounds each wait.
#
# MEASURE_KEYS_KEEP=FOLDER copies the callgrind output files there (for callgrind_annotate).
# MEASURE_KEYS_CLUB=FOLDER starts every run on a copy of that folder's Filmovi.dat and
# Clanovi.dat in place of empty files (a full register, say: program_load_save_bench
# --make-club=FOLDER writes one); loading and saving them cancel out as well.
#
# The only part of the program whose work depends on time is the look for a typed Ctrl-C
# while a screen is being built: a poll of the input, at most every 5 ms of real time, about
# 100 instructions each. Both modes print how often the program polled its input.
# - Drawn, each key makes three polls: the look for keys typed ahead, the wait for the key, and
#   the first Ctrl-C look after the wait. Above 3.00 polls per extra key (a slow or busy
#   machine, where building one screen took longer than 5 ms) the figure is off by about 100
#   instructions for each extra poll, divided by 2N. Start-up, saving and the farewell may add
#   a poll more or less to either run, which moves the figure by less than one instruction.
# - Typed ahead, the keys are taken back to back, so the Ctrl-C look polls every 5 ms of the
#   run; the count follows the machine's speed and the figure varies by about 10 instructions
#   per key from run to run.
set -euo pipefail

mode=both
case ${1:-} in
--typed-ahead) mode=typed; shift ;;
--drawn) mode=drawn; shift ;;
--both) shift ;;
-h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
-*)
    echo "measure_keys: unknown option '$1' (--typed-ahead, --drawn or --both)" >&2
    exit 2
    ;;
esac

binary=${1:-build/videoklub}
rounds=${2:-100}
timeout=${MEASURE_KEYS_TIMEOUT:-60}
keep=${MEASURE_KEYS_KEEP:-}
club=${MEASURE_KEYS_CLUB:-}

if [[ ! -x $binary ]]; then
    echo "measure_keys: no program at $binary (build it first)" >&2
    exit 2
fi
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "measure_keys: N must be a positive whole number, not '$rounds'" >&2
    exit 2
fi
if ! [[ $timeout =~ ^[1-9][0-9]*$ ]]; then
    echo "measure_keys: MEASURE_KEYS_TIMEOUT must be a positive whole number of seconds" >&2
    exit 2
fi
if [[ -n $keep && ! -d $keep ]]; then
    echo "measure_keys: MEASURE_KEYS_KEEP names no folder: $keep" >&2
    exit 2
fi
if [[ -n $club && ! ( -f $club/Filmovi.dat && -f $club/Clanovi.dat ) ]]; then
    echo "measure_keys: MEASURE_KEYS_CLUB names no folder with Filmovi.dat and Clanovi.dat: $club" >&2
    exit 2
fi
if ! command -v valgrind >/dev/null; then
    echo "measure_keys: valgrind is not installed (tools/install-deps measure installs it)" >&2
    exit 2
fi
if [[ $mode != typed ]] && ! command -v tmux >/dev/null; then
    echo "measure_keys: tmux is not installed (tools/install-deps measure installs it)" >&2
    exit 2
fi
binary=$(realpath "$binary")

work=$(mktemp -d)
socket=measure2-$$

# The tmux client, on this script's own server only. It needs a terminal type and a UTF-8
# locale even when the script runs without one; the server hands them on to the pane.
tm() {
    env -u TMUX -u TMUX_PANE -u LC_ALL -u LC_CTYPE TERM=xterm-256color LANG=C.UTF-8 \
        tmux -L "$socket" -f /dev/null "$@"
}

cleanup() {
    if [[ $mode != typed ]]; then
        tm kill-server >/dev/null 2>&1 || true
        # tmux leaves its socket file behind; this one is only ever this script's.
        rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    fi
    if [[ -n $keep ]]; then
        cp "$work"/callgrind-*.out "$keep"/ 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# A fresh folder for one run, with empty data files or a copy of the club's.
fresh_folder() {
    local dir=$1
    mkdir "$dir"
    if [[ -n $club ]]; then
        cp "$club/Filmovi.dat" "$club/Clanovi.dat" "$dir/"
    else
        : >"$dir/Filmovi.dat"
        : >"$dir/Clanovi.dat"
    fi
}

# Callgrind's total instruction count in an output file.
total_of() {
    local total
    total=$(awk '/^(summary|totals):/ { print $2; exit }' "$1")
    if [[ -z $total ]]; then
        echo "measure_keys: no total in $1" >&2
        exit 1
    fi
    echo "$total"
}

# How often TtyTerminal::Pump ran (each is one poll() of the input), from the call counts in a
# callgrind output file. Names are given once as "(id) name" and after that as "(id)".
pump_calls() {
    awk '
        function name_of(text,    id) {
            if (match(text, /^\([0-9]+\)/)) {
                id = substr(text, 2, RLENGTH - 2)
                rest = substr(text, RLENGTH + 2)
                if (rest != "") names[id] = rest
                return names[id]
            }
            return text
        }
        /^c?fn=/ {
            text = $0
            sub(/^c?fn=/, "", text)
            current = name_of(text)
            if ($0 ~ /^cfn=/) callee = current
            next
        }
        /^calls=/ {
            split(substr($0, 7), parts, " ")
            if (callee ~ /TtyTerminal::Pump\(/) sum += parts[1]
        }
        END { print sum + 0 }
    ' "$1"
}

# Prints the total instruction count for a session of `trips` round trips typed ahead and the
# number of input polls.
measure_typed() {
    local trips=$1
    local dir=$work/typed-$trips
    fresh_folder "$dir"
    local keys=$work/keys-$trips
    {
        for ((i = 0; i < trips; ++i)); do
            printf '17'
        done
        printf '3'
    } >"$keys"
    local out=$work/callgrind-typed-$trips.out
    if ! (cd "$dir" && LC_ALL=C.UTF-8 TERM=xterm valgrind --tool=callgrind \
        --callgrind-out-file="$out" "$binary" <"$keys" >/dev/null 2>"$work/valgrind-typed-$trips.log"); then
        echo "measure_keys: the program failed with $trips round trips typed ahead:" >&2
        cat "$work/valgrind-typed-$trips.log" >&2
        exit 1
    fi
    echo "$(total_of "$out") $(pump_calls "$out")"
}

# The screen as text, or nothing while there is none.
screen_text() {
    tm capture-pane -p -t main 2>/dev/null || true
}

drawn_failure() {
    local dir=$1 what=$2
    {
        echo "measure_keys: $what; the screen:"
        screen_text | sed 's/^/    |/'
        if [[ -s $dir/valgrind.log ]]; then
            echo "valgrind said:"
            tail -n 20 "$dir/valgrind.log"
        fi
    } >&2
    exit 1
}

# Waits until the screen shows both texts and the program sleeps in poll() for the next key.
# /proc/PID/syscall gives the number of the system call the process is blocked in (poll is 7,
# ppoll 271 on x86-64); where it cannot be read, a short pause stands in for it.
wait_for_menu() {
    local dir=$1 first=$2 second=$3
    local deadline=$((SECONDS + timeout))
    local screen pid call
    while :; do
        screen=$(screen_text)
        if [[ $screen == *"$first"* && $screen == *"$second"* ]]; then
            break
        fi
        if [[ -e $dir/status ]]; then
            drawn_failure "$dir" "the program ended (status $(cat "$dir/status")) before it showed '$first'"
        fi
        if ((SECONDS >= deadline)); then
            drawn_failure "$dir" "timed out after ${timeout}s waiting for '$first'"
        fi
        sleep 0.02
    done
    pid=$(cat "$dir/pid")
    while :; do
        if ! call=$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null); then
            sleep 0.05
            return
        fi
        if [[ $call == 7 || $call == 271 ]]; then
            return
        fi
        if ((SECONDS >= deadline)); then
            drawn_failure "$dir" "timed out after ${timeout}s waiting for the program to wait for a key"
        fi
        sleep 0.01
    done
}

# Runs a session of `trips` round trips with every key drawn on the tmux terminal. Prints the
# total instruction count and the number of input polls.
measure_drawn() {
    local trips=$1
    local dir=$work/drawn-$trips
    fresh_folder "$dir"
    local out=$work/callgrind-drawn-$trips.out
    local wrapper=$dir/../wrapper-$trips.sh
    local q_dir q_binary q_out
    printf -v q_dir '%q' "$dir"
    printf -v q_binary '%q' "$binary"
    printf -v q_out '%q' "$out"
    # The subshell writes its pid and execs valgrind (which runs the program in the same
    # process), so the pid is the program's. The status is written last and renamed into
    # place, so that it is seen whole.
    cat >"$wrapper" <<EOF
cd $q_dir || exit 99
export TERM=xterm-256color LANG=C.UTF-8
unset LC_ALL LC_CTYPE VIDEOKLUB_CHARSET COLORTERM
( echo \$BASHPID > $q_dir/pid.tmp && mv $q_dir/pid.tmp $q_dir/pid
  exec valgrind --tool=callgrind --log-file=$q_dir/valgrind.log --callgrind-out-file=$q_out $q_binary ) 2>$q_dir/stderr
status=\$?
echo \$status > $q_dir/status.tmp && mv $q_dir/status.tmp $q_dir/status
EOF
    # The server starts with a placeholder, so that the options are in force before the
    # program draws its first screen; then the program takes over the pane.
    tm new-session -d -s main -x 80 -y 25 -c "$dir" "sleep 600" \; \
        set -g status off \; \
        set -g default-size 80x25 \; \
        set -g window-size manual \; \
        set -g escape-time 0 \; \
        set -g history-limit 0
    local size
    size=$(tm display-message -p -t main '#{window_width}x#{window_height}')
    if [[ $size != 80x25 ]]; then
        echo "measure_keys: the tmux window is $size, not 80x25" >&2
        exit 1
    fi
    tm respawn-pane -k -t main -c "$dir" "bash $(printf '%q' "$wrapper")"

    wait_for_menu "$dir" "V I D E O" "3. KRAJ RADA"
    for ((i = 0; i < trips; ++i)); do
        tm send-keys -t main -l 1
        wait_for_menu "$dir" "F I L M O V I" "7. NAZAD"
        tm send-keys -t main -l 7
        wait_for_menu "$dir" "V I D E O" "3. KRAJ RADA"
    done
    tm send-keys -t main -l 3
    local deadline=$((SECONDS + timeout))
    while [[ ! -e $dir/status ]]; do
        if ((SECONDS >= deadline)); then
            drawn_failure "$dir" "timed out after ${timeout}s waiting for the program to end"
        fi
        sleep 0.05
    done
    tm kill-server >/dev/null 2>&1 || true
    local status
    status=$(cat "$dir/status")
    if [[ $status != 0 ]]; then
        echo "measure_keys: the program ended with status $status after $trips drawn round trips:" >&2
        cat "$dir/valgrind.log" "$dir/stderr" >&2
        exit 1
    fi
    echo "$(total_of "$out") $(pump_calls "$out")"
}

echo "program:   $binary"
if [[ -n $club ]]; then
    echo "club:      $club ($(stat -c %s "$club/Clanovi.dat") bytes of members)"
fi
extra=$((2 * rounds))

if [[ $mode != drawn ]]; then
    result=$(measure_typed "$rounds")
    read -r short short_polls <<<"$result"
    result=$(measure_typed "$extra")
    read -r long long_polls <<<"$result"
    echo "typed ahead (keys from a file, no screen drawn between them):"
    echo "  Ir with $rounds round trips ($((2 * rounds + 1)) keys):   $short   (input polls: $short_polls)"
    echo "  Ir with $extra round trips ($((4 * rounds + 1)) keys):  $long   (input polls: $long_polls)"
    awk -v a="$short" -v b="$long" -v k="$extra" \
        'BEGIN { printf "  instructions per key: %.0f\n", (b - a) / k }'
fi

if [[ $mode != typed ]]; then
    result=$(measure_drawn "$rounds")
    read -r short short_polls <<<"$result"
    result=$(measure_drawn "$extra")
    read -r long long_polls <<<"$result"
    echo "drawn (one key at a time on an 80x25 tmux terminal, every screen drawn):"
    echo "  Ir with $rounds round trips ($((2 * rounds + 1)) keys):   $short   (input polls: $short_polls)"
    echo "  Ir with $extra round trips ($((4 * rounds + 1)) keys):  $long   (input polls: $long_polls)"
    awk -v a="$short" -v b="$long" -v k="$extra" -v pa="$short_polls" -v pb="$long_polls" \
        'BEGIN { printf "  instructions per key with drawing: %.0f\n", (b - a) / k
                 printf "  input polls per extra key: %.2f\n", (pb - pa) / k }'
fi
