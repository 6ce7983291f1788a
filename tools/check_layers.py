#!/usr/bin/env python3
"""Holds the program's layer rules against the includes of src/ and fails, naming each offending
include, when one breaks them.

    console/   includes no other layer
    terminal/  includes only console/
    storage/   includes only console/stops.h and console/upper_case.h
    films/     never members/ (nor rentals/, shell/, terminal/)
    members/   never films/ (nor rentals/, shell/, terminal/)
    rentals/   films/, members/, console/, storage/
    shell/     everything
    film.h and member.h, the record headers, do not include the console: of console/ they
    take only the plain texts (bounded_string.h, upper_case.h).

Usage: check_layers.py [SOURCE_ROOT]   (default: the src/ folder beside this tool)
"""

import os
import re
import sys

LAYERS = ("console", "terminal", "storage", "films", "members", "rentals", "shell")

# For each layer, the layers (or single headers) it may include besides its own.
ALLOWED = {
    "console": set(),
    "terminal": {"console"},
    "storage": {"console/stops.h", "console/upper_case.h"},
    "films": {"console", "storage"},
    "members": {"console", "storage"},
    "rentals": {"console", "storage", "films", "members"},
    "shell": {"console", "terminal", "storage", "films", "members", "rentals"},
}

# Headers that must stay free of the console, whatever their layer allows, and what of
# console/ they may take.
CONSOLE_FREE = {"films/film.h", "members/member.h"}
PLAIN_TEXTS = {"console/bounded_string.h", "console/upper_case.h"}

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
    if relative in CONSOLE_FREE and other == "console" and target not in PLAIN_TEXTS:
        return "%s is a record header and must not include the console" % relative
    allowed = ALLOWED[layer]
    if other in allowed or target in allowed:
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
