#!/usr/bin/env bash
# The whole program's start and end of work on a full register (32,767 members, 84.9 MB, and
# 30 films) beside a streaming safe replace of the same two files in the same folder, in
# paired runs; prints the median and the worst run of both and their ratios.
#
#   tools/measure_start_end.sh [--blocks] [RUNS]
#
# RUNS paired runs of each program (default 20). The data folder lies under TMPDIR (default
# /tmp; TMPDIR=/dev/shm for a file system in memory).
#
# --blocks   measures the ways the member nodes' blocks can get their pages, each a build of
#            the program of its own under build/node-blocks/, taken in turn in the same rounds:
#              huge      2 MiB blocks offered as huge pages (MADV_HUGEPAGE)
#              plain     2 MiB blocks of plain pages, faulted in as the nodes are carved
#              populate  2 MiB blocks of plain pages, put in place at once (MADV_POPULATE_WRITE)
#              small     64 KiB blocks of plain pages
#            and prints the machine's transparent huge page settings beside them.
#
# It builds what it needs: the program and the benchmark in build/ (the default preset with
# the benchmarks on), and with --blocks the variants. MEASURE_RAW=FILE writes every run there.
set -euo pipefail
cd "$(dirname "$0")/.."

blocks=no
if [[ ${1:-} == --blocks ]]; then
    blocks=yes
    shift
fi
case ${1:-} in
-h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
esac
runs=${1:-20}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "measure_start_end: RUNS must be a positive whole number, not '$runs'" >&2
    exit 2
fi

tools/install-deps measure >/dev/null
cmake --preset default -DVIDEOKLUB_BENCHMARKS=ON >/dev/null
cmake --build --preset default --target videoklub program_load_save_bench >/dev/null

programs=()
if [[ $blocks == yes ]]; then
    variants=("huge Huge 2048" "plain Plain 2048" "populate Populate 2048" "small Plain 64")
    for variant in "${variants[@]}"; do
        read -r name paging kib <<<"$variant"
        dir=build/node-blocks/$name
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIDEOKLUB_TESTS=OFF \
            "-DCMAKE_CXX_FLAGS=-DVIDEOKLUB_NODE_BLOCK_PAGING=$paging -DVIDEOKLUB_NODE_BLOCK_KIB=$kib" \
            >/dev/null
        cmake --build "$dir" --target videoklub >/dev/null
        programs+=("--program=$name=$dir/videoklub")
    done
    for setting in enabled defrag; do
        file=/sys/kernel/mm/transparent_hugepage/$setting
        echo "transparent_hugepage/$setting: $(cat "$file" 2>/dev/null || echo 'not there')"
    done
fi

raw=()
if [[ -n ${MEASURE_RAW:-} ]]; then
    raw=("--raw=$MEASURE_RAW")
fi
echo "kernel $(uname -r), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
build/program_load_save_bench "--runs=$runs" "${programs[@]}" "${raw[@]}"
