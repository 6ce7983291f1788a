#!/usr/bin/env python3
"""Sums up one ctest run from the JUnit file it wrote (ctest --output-junit FILE): the first
line of the output is "PASSED FAILED SKIPPED" for the test command to add up, then one line per
failed test and per skipped test, the skip with its reason as the test gave it.

Usage: ctest_summary.py JUNIT-FILE
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

# Where a test says why it skipped: GoogleTest's GTEST_SKIP() message, the Python tests'
# "skipped: ..." line.
SKIP_REASONS = [re.compile(r"^\S+:\d+: Skipped\n(.+)$", re.MULTILINE),
                re.compile(r"^skipped: (.+)$", re.MULTILINE)]


def reason(case):
    output = case.findtext("system-out") or ""
    for pattern in SKIP_REASONS:
        found = pattern.search(output)
        if found:
            return found.group(1).strip()
    skipped = case.find("skipped")
    if skipped is not None and skipped.get("message"):
        return skipped.get("message")
    return "no reason given"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    cases = ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
    passed, failed, skipped = [], [], []
    for case in cases:
        status = case.get("status")
        name = case.get("name")
        if status == "run":
            passed.append(name)
        elif status in ("notrun", "disabled") or case.find("skipped") is not None:
            skipped.append("skipped %s: %s" % (name, reason(case)))
        else:
            failed.append("FAILED %s" % name)
    print(len(passed), len(failed), len(skipped))
    for line in failed + skipped:
        print(line)


main()
