"""The layer check fails, naming the include, when an include breaks a rule, and passes on a
tree that keeps them. Run with the check and the project folder whose src/ and tests/ to copy:

    test_check_layers.py tools/check_layers.py .
"""

import os
import shutil
import subprocess
import sys
import tempfile


def run(check, root):
    return subprocess.run([sys.executable, check, root], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)


# One line for each rule, each added to a file it breaks the rule in, and what the check must
# say of it.
BROKEN = [
    # The rules between the layers, which the build holds as well.
    ("src/console/console.cpp", '#include "terminal/tty_terminal.h"',
     "console/ may not include terminal/"),
    ("src/terminal/key_decoder.cpp", '#include "films/film.h"', "terminal/ may not include films/"),
    ("src/storage/record_file.cpp", '#include "console/console.h"',
     "storage/ may not include console/"),
    ("src/films/film_table.cpp", '#include "members/member.h"', "films/ may not include members/"),
    ("src/members/member_list.cpp", '#include "films/film.h"', "members/ may not include films/"),
    ("src/films/film_file.cpp", '#include "shell/program.h"', "films/ may not include shell/"),
    ("src/base/stops.cpp", '#include "console/console.h"', "base/ may not include console/"),
    ("src/console/screens.cpp", '#include "storage/record_file.h"',
     "console/ may not include storage/"),
    # The same through angle brackets.
    ("src/members/member_list.cpp", "#include <films/film.h>", "members/ may not include films/"),
    ("src/storage/record_file.cpp", "# include <console/keys.h>",
     "storage/ may not include console/"),
    # The record headers, which the build cannot see: their layers may use more.
    ("src/films/film.h", '#include "console/console.h"', "takes base/ only"),
    ("src/members/member.h", '#include "storage/record_file.h"', "takes base/ only"),
    ("src/members/member.h", "#include <console/keys.h>", "takes base/ only"),
    # Includes by ../, which walk past the include roots: judged by where they lead, and
    # refused even where that is allowed.
    ("src/members/member_list.cpp", '#include "../films/film.h"',
     "members/ may not include films/ (through ../)"),
    ("src/console/screens.cpp", '#include "../terminal/tty_terminal.h"',
     "console/ may not include terminal/ (through ../)"),
    ("src/films/film_table.cpp", '#include "../storage/record_file.h"',
     "walks past the layers' include roots"),
    ("src/members/member.h", '#include "../storage/record_file.h"',
     "takes base/ only (through ../)"),
    # The tests of a layer, which share one test program that links every layer.
    ("tests/members/member_list_test.cpp", '#include "films/film.h"',
     "the tests of members/ may not include films/"),
    ("tests/console/console_test.cpp", "#include <terminal/tty_terminal.h>",
     "the tests of console/ may not include terminal/"),
    ("tests/storage/record_file_test.cpp", '#include "../../src/console/console.h"',
     "the tests of storage/ may not include console/ (through ../)"),
    ("tests/films/film_table_test.cpp", '#include "../support/club_builders.h"',
     "walks past the layers' include roots"),
]

# Includes the rules allow, each added to a file of its own: the check must keep passing.
ALLOWED = [
    ("tests/members/member_list_test.cpp", '#include "support/scripted_terminal.h"'),
    ("tests/members/member_list_test.cpp", '#include "storage/record_file.h"'),
    ("tests/support/club_builders.cpp", '#include "shell/program.h"'),
    ("tests/e2e/console_check.cpp", '#include "members/member.h"'),
    ("src/rentals/film_search.cpp", "#include <members/member_list.h>"),
    ("src/films/film.h", '#include "base/stops.h"'),
    ("src/storage/record_file.cpp", "#include <sys/stat.h>"),
]


def main():
    check, project = sys.argv[1], sys.argv[2]
    failures = []
    cases = 0
    with tempfile.TemporaryDirectory() as folder:
        root = os.path.join(folder, "project")
        for top in ("src", "tests"):
            shutil.copytree(os.path.join(project, top), os.path.join(root, top))

        def with_line(file, line, judge):
            path = os.path.join(root, file)
            with open(path) as f:
                original = f.read()
            with open(path, "a") as f:
                f.write("\n%s\n" % line)
            try:
                judge(run(check, root))
            finally:
                with open(path, "w") as f:
                    f.write(original)

        cases += 1
        clean = run(check, root)
        if clean.returncode != 0:
            failures.append("the tree as it is fails:\n" + clean.stdout)
        for file, line, message in BROKEN:
            cases += 1

            def caught(result, file=file, line=line, message=message):
                include = line.split(None, 2)[-1] if line.startswith("# ") else line.split()[1]
                named = "%s:" % file in result.stdout and include in result.stdout
                if result.returncode == 0 or not named or message not in result.stdout:
                    failures.append("%s with %s was not caught as it should be:\n%s"
                                    % (file, line, result.stdout))
            with_line(file, line, caught)
        for file, line in ALLOWED:
            cases += 1

            def passes(result, file=file, line=line):
                if result.returncode != 0:
                    failures.append("%s with %s, which the rules allow, fails:\n%s"
                                    % (file, line, result.stdout))
            with_line(file, line, passes)
        # A folder of src/ that is none of the layers.
        cases += 1
        os.mkdir(os.path.join(root, "src", "journal"))
        stray = run(check, root)
        if stray.returncode == 0 or "src/journal: no layer" not in stray.stdout:
            failures.append("a folder src/journal/ was not caught:\n" + stray.stdout)
    for failure in failures:
        print(failure)
    print("%d passed, %d failed" % (cases - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
