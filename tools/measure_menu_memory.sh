#!/usr/bin/env bash
# The program's memory at the main menu with a full register (32,767 members, 84.9 MB, and 30
# films), set against the member file's size.
#
#   tools/measure_menu_memory.sh [BINARY]
#
# BINARY is the program to measure (default build/videoklub, built by this script). The full
# club is written into a fresh folder under TMPDIR by build/program_load_save_bench (built
# too); the program is started there on an 80x25 terminal in a tmux server of this script's
# own (socket measure-memory-PID, status line off, TERM=xterm-256color, LANG=C.UTF-8). When
# the main menu is on the screen and the program waits in poll() for a key, the script reads
# VmHWM (the peak resident memory so far) and VmRSS from /proc/PID/status, then types 3 and
# waits for the program to save and end. MEASURE_MEMORY_TIMEOUT (seconds, default 60) bounds
# each wait.
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
-h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
esac
timeout=${MEASURE_MEMORY_TIMEOUT:-60}

tools/install-deps measure >/dev/null
cmake --preset default -DVIDEOKLUB_BENCHMARKS=ON >/dev/null
cmake --build --preset default --target videoklub program_load_save_bench >/dev/null
binary=$(realpath "${1:-build/videoklub}")

work=$(mktemp -d)
socket=measure-memory-$$
tm() {
    env -u TMUX -u TMUX_PANE -u LC_ALL -u LC_CTYPE TERM=xterm-256color LANG=C.UTF-8 \
        tmux -L "$socket" -f /dev/null "$@"
}
cleanup() {
    tm kill-server >/dev/null 2>&1 || true
    # tmux leaves its socket file behind; this one is only ever this script's.
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

club=$work/club
mkdir "$club"
build/program_load_save_bench "--make-club=$club"
file_bytes=$(stat -c %s "$club/Clanovi.dat")

# The pane starts with a placeholder, so that the options are in force before the program
# draws its first screen; then the program takes the pane over (exec: the pane's process is
# the program itself).
tm new-session -d -s main -x 80 -y 25 -c "$club" "sleep 600" \; \
    set -g status off \; set -g default-size 80x25 \; set -g window-size manual \; \
    set -g escape-time 0 \; set -g remain-on-exit on
tm respawn-pane -k -t main -c "$club" \
    "exec env TERM=xterm-256color LANG=C.UTF-8 $(printf '%q' "$binary")"
pid=$(tm display-message -p -t main '#{pane_pid}')

deadline=$((SECONDS + timeout))
until tm capture-pane -p -t main | grep -q '3\. KRAJ RADA'; do
    if ((SECONDS >= deadline)); then
        echo "measure_menu_memory: no main menu after ${timeout}s; the screen:" >&2
        tm capture-pane -p -t main >&2
        exit 1
    fi
    sleep 0.05
done
# The program waits for a key in poll() (7) or ppoll() (271) on x86-64.
until [[ $(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null) =~ ^(7|271)$ ]]; do
    if ((SECONDS >= deadline)); then
        echo "measure_menu_memory: the program does not wait for a key" >&2
        exit 1
    fi
    sleep 0.01
done
hwm=$(awk '/^VmHWM:/ { print $2 * 1024 }' "/proc/$pid/status")
rss=$(awk '/^VmRSS:/ { print $2 * 1024 }' "/proc/$pid/status")
anon=$(awk '/^RssAnon:/ { print $2 * 1024 }' "/proc/$pid/status")
huge=$(awk '/^AnonHugePages:/ { print $2 * 1024 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)

tm send-keys -t main -l 3
until [[ $(tm display-message -p -t main '#{pane_dead}') == 1 ]]; do
    if ((SECONDS >= deadline + timeout)); then
        echo "measure_menu_memory: the program did not end after key 3" >&2
        exit 1
    fi
    sleep 0.05
done
status=$(tm display-message -p -t main '#{pane_dead_status}')
if [[ $status != 0 ]]; then
    echo "measure_menu_memory: the program ended with status $status" >&2
    exit 1
fi

echo "program:     $binary"
echo "member file: $file_bytes bytes"
awk -v f="$file_bytes" -v h="$hwm" -v r="$rss" -v a="$anon" -v t="$huge" 'BEGIN {
    printf "at the main menu: VmHWM %d bytes (%.3fx the member file), VmRSS %d bytes (%.3fx)\n", h, h / f, r, r / f
    printf "  of which anonymous %d bytes (%.3fx), in huge pages %d bytes\n", a, a / f, t
}'
