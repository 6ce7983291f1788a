#!/usr/bin/env python3
"""Holds the layer rules where the build cannot, and fails, naming each offending include, when
one breaks them.

Each folder of src/ is a library of its own that sees only the include roots of the layers it
links, so a `#include "films/film.h"` or `<films/film.h>` in members/ already fails to compile.
What the build cannot see is held here:

    film.h and member.h, the record headers, take base/ only, though their layers may use more;
    an include by "../" walks past the include roots, so none is taken: a header is named by
        its layer's folder (films/film.h), and where a "../" leads is judged as well;
    the tests of a layer, all in one test program, include only what the layer may, and
        tests/support/ (tests/support/ itself and the end-to-end helper programs in tests/e2e/
        may include every layer);
    every folder of src/ is one of the layers.

The rules themselves, the same as the libraries' links in CMakeLists.txt:

    base/      includes no other layer; every layer may include it
    console/   base/ only
    terminal/  console/
    storage/   base/ only
    films/     console/, storage/; never members/ (nor rentals/, shell/, terminal/)
    members/   console/, storage/; never films/ (nor rentals/, shell/, terminal/)
    rentals/   films/, members/, console/, storage/
    shell/     everything

Usage: check_layers.py [PROJECT_ROOT]   (default: the folder above this tool; src/ and tests/
inside it are checked)
"""

import os
import posixpath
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
RECORD_HEADERS = {"src/films/film.h", "src/members/member.h"}

# The folders of tests/ that stand above every layer: the shared helpers of the tests and the
# small programs the end-to-end tests run.
TESTS_OF_EVERY_LAYER = {"support", "e2e"}

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def sources(root, top):
    folder = os.path.join(root, top)
    for dirpath, dirnames, names in os.walk(folder):
        dirnames.sort()
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(dirpath, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def includes(root, relative):
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                quoted = match.group(1) is not None
                yield number, match.group(1) if quoted else match.group(2), quoted


def violations(root):
    found = []

    def report(relative, number, target, quoted, problem):
        shown = '"%s"' % target if quoted else "<%s>" % target
        found.append("%s:%d: #include %s: %s" % (relative, number, shown, problem))

    src = os.path.join(root, "src")
    if os.path.isdir(src):
        for entry in sorted(os.listdir(src)):
            if entry not in LAYERS:
                found.append("src/%s: no layer; the folders of src/ are %s"
                             % (entry, ", ".join(LAYERS)))
    for relative in list(sources(root, "src")) + list(sources(root, "tests")):
        top, first = relative.split("/")[:2]
        if top == "src" and first not in LAYERS:
            continue  # reported above
        for number, target, quoted in includes(root, relative):
            problem = judge(relative, top, first, target)
            if problem:
                report(relative, number, target, quoted, problem)
    return found


def judge(relative, top, first, target):
    parts = target.split("/")
    through_parent = ".." in parts
    if through_parent:
        # Where the include leads from the file's own folder, which is searched first.
        reached = posixpath.normpath(posixpath.join(posixpath.dirname(relative), target))
        reached_parts = reached.split("/")
        if len(reached_parts) > 2 and reached_parts[0] == "src":
            other = reached_parts[1]
        else:
            other = None
    else:
        other = parts[0] if len(parts) > 1 else None
    problem = rule(relative, top, first, other) if other in LAYERS else None
    if problem and through_parent:
        return "%s (through ../)" % problem
    if problem:
        return problem
    if through_parent:
        return "an include by ../ walks past the layers' include roots; name the header by its " \
               "layer's folder"
    return None


def rule(relative, top, first, other):
    if top == "tests":
        if first in TESTS_OF_EVERY_LAYER or first not in LAYERS:
            return None
        layer, who = first, "the tests of %s/" % first
    else:
        layer, who = first, "%s/" % first
    if other == layer or other == "base":
        return None
    if relative in RECORD_HEADERS:
        return "%s is a record header and takes base/ only" % relative[len("src/"):]
    if other in ALLOWED[layer]:
        return None
    return "%s may not include %s/" % (who, other)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..")
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print("layer check: %d include(s) or folder(s) break the layer rules" % len(found))
        return 1
    print("layer check: the includes of src/ and tests/ in %s keep the layer rules"
          % os.path.normpath(root))
    return 0


if __name__ == "__main__":
    sys.exit(main())
