"""The layer check fails, naming the include, when an include breaks a rule, and passes on a
tree that keeps them. Run with the check and the source folder to copy:

    test_check_layers.py tools/check_layers.py src
"""

import os
import shutil
import subprocess
import sys
import tempfile


def run(check, root):
    return subprocess.run([sys.executable, check, root], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)


def main():
    check, source = sys.argv[1], sys.argv[2]
    # One include for each rule, each in a file of the layer it breaks.
    broken = [
        ("console/console.cpp", "terminal/tty_terminal.h", "console/ may not include terminal/"),
        ("terminal/key_decoder.cpp", "films/film.h", "terminal/ may not include films/"),
        ("storage/record_file.cpp", "console/console.h", "storage/ may not include console/"),
        ("films/film_table.cpp", "members/member.h", "films/ may not include members/"),
        ("members/member_list.cpp", "films/film.h", "members/ may not include films/"),
        ("films/film_file.cpp", "shell/program.h", "films/ may not include shell/"),
        ("films/film.h", "console/console.h", "takes base/ only"),
        ("members/member.h", "storage/record_file.h", "takes base/ only"),
        ("base/stops.cpp", "console/console.h", "base/ may not include console/"),
        ("console/screens.cpp", "storage/record_file.h", "console/ may not include storage/"),
        ("storage/record_file.cpp", "console/keys.h", "storage/ may not include console/"),
    ]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        root = os.path.join(folder, "src")
        shutil.copytree(source, root)
        clean = run(check, root)
        if clean.returncode != 0:
            failures.append("the tree as it is fails:\n" + clean.stdout)
        for file, include, message in broken:
            path = os.path.join(root, file)
            with open(path) as f:
                original = f.read()
            with open(path, "a") as f:
                f.write('\n#include "%s"\n' % include)
            result = run(check, root)
            named = '%s:' % file in result.stdout and include in result.stdout
            if result.returncode == 0 or not named or message not in result.stdout:
                failures.append("%s including %s was not caught as it should be:\n%s"
                                % (file, include, result.stdout))
            with open(path, "w") as f:
                f.write(original)
    for failure in failures:
        print(failure)
    print("%d passed, %d failed" % (len(broken) + 1 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
