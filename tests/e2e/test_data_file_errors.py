"""Data files that are missing or cut short at start-up: the report line "Runtime error NNN at
SSSS:OOOO." alone on standard output, one hint line on standard error (test_stop_hints.py
holds their texts), the error number as the exit status, no screen drawn and no file made or
changed. The film file is loaded first, so it is the one reported when both are missing."""

import re
import subprocess

from tmux_session import TmuxSession
from videoklub_files import (FILM_RECORD_SIZE, MEMBER_RECORD_SIZE, SAMPLE_FILMS, SAMPLE_MEMBERS,
                             WorkFolder, case_checks, check, check_hint_below, film_file,
                             member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

WHOLE_FILMS = film_file(SAMPLE_FILMS)
WHOLE_MEMBERS = member_file(SAMPLE_MEMBERS)

# (name, Filmovi.dat or None for missing, Clanovi.dat or None, error number)
CASES = [
    ("film file missing", None, WHOLE_MEMBERS, 2),
    ("member file missing", WHOLE_FILMS, None, 2),
    ("both files missing", None, None, 2),
    ("film file of two records and 17 bytes", WHOLE_FILMS[:FILM_RECORD_SIZE * 2 + 17],
     WHOLE_MEMBERS, 100),
    ("member file cut inside its second record", WHOLE_FILMS,
     WHOLE_MEMBERS[:MEMBER_RECORD_SIZE + 1000], 100),
]


def report_pattern(number):
    return re.compile(r"Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\." % number)


# The report line of each case that got as far, so that cases can be compared.
reports = {}


def run_case(name, films, members, number):
    pattern = report_pattern(number)
    with WorkFolder(films, members) as folder:
        before = folder.snapshot()

        # Without a terminal, standard output must hold the report line and nothing else.
        result = subprocess.run([PROGRAM], cwd=folder.path, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        output = result.stdout.decode("latin-1")
        check(result.returncode == number, "%s: exit status %d, wanted %d"
              % (name, result.returncode, number))
        check(pattern.fullmatch(output.rstrip("\n")),
              "%s: standard output %r, wanted only a line matching %s"
              % (name, output, pattern.pattern))
        check(folder.snapshot() == before, "%s: the folder changed without a terminal" % name)
        hint = result.stderr.decode("latin-1")
        check(hint.startswith("videoklub: ") and hint.endswith("\n") and hint.count("\n") == 1,
              "%s: standard error %r, wanted one hint line" % (name, hint))

        # On a terminal: that line and the hint below it, no screen (nothing in blue), the
        # modes given back.
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            status = session.wait_exit()
            lines = session.lines()
            check(status == number, "%s on a terminal: exit status %d" % (name, status))
            check(lines[0].rstrip() == output.rstrip("\n"),
                  "%s on a terminal: row 1 is %r, wanted %r" % (name, lines[0], output))
            below = check_hint_below(name, lines, 2, hint.rstrip("\n"))
            blue = [cell for row in session.cells() for cell in row if cell.bg == 44]
            check(not blue, "%s: %d cells drawn in blue" % (name, len(blue)))
            modes_before, modes_after = session.stty()
            check(modes_before == modes_after, "%s: terminal modes not given back" % name)
            cursor = session.cursor()
        check(folder.snapshot() == before, "%s: the folder changed on a terminal" % name)
        reports[name] = output
        check(output.endswith("\n"), "%s: the report line %r has no line end" % (name, output))
        check(cursor == (1, below), "%s: the cursor stands at %s after the hint, wanted (1, %d)"
              % (name, cursor, below))


def test_both_missing_reports_the_film_file():
    check(len(reports) == len(CASES), "not every case got its report")
    check(reports["both files missing"] == reports["film file missing"],
          "both missing gives %r, the missing film file %r"
          % (reports["both files missing"], reports["film file missing"]))
    check(reports["film file missing"] != reports["member file missing"],
          "the two missing files give the same report %r" % reports["film file missing"])


run_checks(*case_checks(CASES, run_case), test_both_missing_reports_the_film_file)
