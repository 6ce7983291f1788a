#!/usr/bin/env python3
"""Holds the program's layer rules against the includes of src/ and fails, naming each offending
include, when one breaks them.

    base/      includes no other layer; every layer may include it
    console/   base/ only
    terminal/  console/
    storage/   base/ only
    films/     console/, storage/; never members/ (nor rentals/, shell/, terminal/)
    members/   console/, storage/; never films/ (nor rentals/, shell/, terminal/)
    rentals/   films/, members/, console/, storage/
    shell/     everything
    film.h and member.h, the record headers, take base/ only.

Usage: check_layers.py [SOURCE_ROOT]   (default: the src/ folder beside this tool)
"""

import os
import re
import sys

LAYERS = ("base", "console", "terminal", "storage", "films", "members", "rentals", "shell")

# For each layer, the layers it may include besides its own and base/.
ALLOWED = {
    "base": set(),
    "console": set(),
    "terminal": {"console"},
    "storage": set(),
    "films": {"console", "storage"},
    "members": {"console", "storage"},
    "rentals": {"console", "storage", "films", "members"},
    "shell": {"console", "terminal", "storage", "films", "members", "rentals"},
}

# The record headers: whatever their layer allows, they take base/ only.
RECORD_HEADERS = {"films/film.h", "members/member.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def violations(root):
    found = []
    for layer in LAYERS:
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            continue
        for dirpath, _, names in os.walk(folder):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        problem = judge(layer, relative, target)
                        if problem:
                            found.append("%s:%d: #include \"%s\": %s"
                                         % (relative, number, target, problem))
    return found


def judge(layer, relative, target):
    other = target.split("/", 1)[0]
    if other not in LAYERS or other == layer:
        return None
    if other == "base":
        return None
    if relative in RECORD_HEADERS:
        return "%s is a record header and takes base/ only" % relative
    if other in ALLOWED[layer]:
        return None
    return "%s/ may not include %s/" % (layer, other)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src")
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print("layer check: %d include(s) break the layer rules" % len(found))
        return 1
    print("layer check: the includes of %s keep the layer rules" % os.path.normpath(root))
    return 0


if __name__ == "__main__":
    sys.exit(main())
