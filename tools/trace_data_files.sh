#!/usr/bin/env bash
# How often one start and end of work on a full register (32,767 members, 84.9 MB, and 30
# films) opens, reads and writes each file of the data folder, from strace.
#
#   tools/trace_data_files.sh [BINARY]
#
# BINARY is the program to trace (default build/videoklub, built by this script). The full club
# is written into a fresh folder under TMPDIR by build/program_load_save_bench (built too); the
# program is started there under strace with the key 3 typed ahead: it loads both files, ends
# the work at once, saves both and exits. Every system call on a file in the folder is counted
# by the file's name at the time of the call (a temporary file counts under its own name, the
# process and random part shown as N, until it is renamed over a data file):
#   opens      opens by name through the folder's descriptor
#   by cwd     opens by a name taken from the working directory, not through the folder
#   reopens    opens of a descriptor the program holds already (through /proc/self/fd)
#   path-only  O_PATH opens, which only name the file (nothing is read or written through them)
#   passes     the bytes read or written over the data file's size before the run: a file read
#              once in full is 1.00
# The renames, links and removals follow in their order. TRACE_KEEP=FILE keeps strace's whole
# output there.
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
-h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
esac
tools/install-deps measure >/dev/null
if ! command -v strace >/dev/null; then
    echo "trace_data_files: strace is not installed (tools/install-deps measure installs it)" >&2
    exit 2
fi
cmake --preset default -DVIDEOKLUB_BENCHMARKS=ON >/dev/null
cmake --build --preset default --target videoklub program_load_save_bench >/dev/null
binary=$(realpath "${1:-build/videoklub}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
club=$work/club
mkdir "$club"
build/program_load_save_bench "--make-club=$club"
printf 3 >"$work/keys"
sizes="Filmovi.dat=$(stat -c %s "$club/Filmovi.dat") Clanovi.dat=$(stat -c %s "$club/Clanovi.dat")"
# -y names each descriptor's file; -f follows any child; every call that can open, read, write,
# flush, rename, link or remove a file is traced.
calls=open,openat,openat2,creat,read,pread64,readv,preadv,preadv2,write,pwrite64,writev,pwritev
calls+=,pwritev2,sendfile,copy_file_range,splice,mmap,fsync,fdatasync,sync_file_range,ftruncate
calls+=,fallocate,rename,renameat,renameat2,link,linkat,unlink,unlinkat,close
(cd "$club" && strace -f -y -qq -s 0 -o "$work/trace" -e "trace=$calls" "$binary" \
    <"$work/keys" >/dev/null)
if [[ -n ${TRACE_KEEP:-} ]]; then
    cp "$work/trace" "$TRACE_KEEP"
fi

echo "program: $binary"
python3 - "$work/trace" "$(realpath "$club")" "$sizes" <<'PYTHON'
import collections
import re
import sys

trace, folder, sizes = sys.argv[1], sys.argv[2], sys.argv[3]
size = {name: int(value) for name, value in (item.split("=") for item in sizes.split())}
line_re = re.compile(r"^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)(<[^>]*>)?")
fd_re = re.compile(r"^-?\d+<([^>]*)>")
prefix = folder + "/"


def in_folder(path):
    path = path.removesuffix("(deleted)")
    if not path.startswith(prefix):
        return None
    # A temporary file's name holds the process and a random part: one name for every run.
    return re.sub(r"\.[0-9]+-[0-9a-f]+\.tmp$", ".N.tmp", path[len(prefix):])


counts = collections.defaultdict(collections.Counter)
events = []
for line in open(trace, encoding="utf-8", errors="replace"):
    match = line_re.match(line)
    if not match:
        continue
    call, args, result, result_path = match.groups()
    result = int(result)
    if call in ("open", "openat", "openat2", "creat"):
        name = in_folder(result_path[1:-1]) if result_path else None
        if name is not None and result >= 0:
            if "O_PATH" in args:
                kind = "opens (path only)"
            elif '"/proc/self/fd/' in args:
                kind = "reopens"
            elif args.startswith("AT_FDCWD"):
                kind = "by cwd"
            else:
                kind = "opens"
            counts[name][kind] += 1
        continue
    first = fd_re.match(args)
    name = in_folder(first.group(1)) if first else None
    if call in ("rename", "renameat", "renameat2", "link", "linkat", "unlink", "unlinkat"):
        names = re.findall(r'"([^"]*)"', args)
        if any(name.startswith(("Filmovi", "Clanovi", ".Filmovi", ".Clanovi", ".videoklub",
                                "/proc/self/fd")) for name in names):
            events.append(f"{call}({', '.join(names)}) = {result}")
        continue
    if name is None or result < 0:
        continue
    if call in ("read", "pread64", "readv", "preadv", "preadv2"):
        counts[name]["reads"] += 1
        counts[name]["bytes read"] += result
    elif call in ("write", "pwrite64", "writev", "pwritev", "pwritev2", "sendfile",
                  "copy_file_range", "splice"):
        counts[name]["writes"] += 1
        counts[name]["bytes written"] += result
    elif call == "mmap":
        counts[name]["maps"] += 1
    elif call in ("fsync", "fdatasync"):
        counts[name]["flushes"] += 1
    elif call == "sync_file_range":
        # Only starts the disk on pages written so far; it makes nothing durable.
        counts[name]["writebacks"] += 1


def passes(name, key):
    for base in size:
        if base in name and size[base] > 0 and counts[name][key]:
            return f"{counts[name][key] / size[base]:.2f}"
    return ""


header = ("file", "opens", "by cwd", "reopens", "path-only", "reads", "bytes read", "passes", "writes",
          "bytes written", "passes", "maps", "flushes", "writebacks")
rows = []
for name in sorted(counts, key=lambda n: (n.lstrip(".").split(".")[0], n)):
    c = counts[name]
    rows.append((name, c["opens"], c["by cwd"], c["reopens"], c["opens (path only)"], c["reads"], c["bytes read"],
                 passes(name, "bytes read"), c["writes"], c["bytes written"],
                 passes(name, "bytes written"), c["maps"], c["flushes"], c["writebacks"]))
widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
for row in [header] + rows:
    print("  ".join(str(cell).ljust(widths[0]) if i == 0 else str(cell).rjust(widths[i])
                    for i, cell in enumerate(row)))
print("\nrenames, links and removals of the data files and the journal, in order:")
for event in events:
    print("  " + event)
PYTHON
