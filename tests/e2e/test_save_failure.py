"""A save that fails at the end of work (a file size limit stands in for a full disk): the
report "Runtime error 101 ...", exit status 101, no farewell line, no temporary file left, and
both files still hold their previous bytes: everything that can refuse either file is checked
before the first is replaced. The session's journal stays, and the next start, with room again,
saves what this one could not."""

import re

import menu_screens
from menu_screens import MAIN_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, JOURNAL, MEMBER_FILE, MEMBER_RECORD_SIZE, SAMPLE_FILMS,
                             WorkFolder, beside_the_backups, case_checks, check, film_file,
                             films_in, member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

REPORT = re.compile(r"Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\.")

# Four members: 10360 bytes, just more than the film file's 10200.
MEMBERS = [("Clan %d" % n, 20 + n, ("NASLOV %d" % n,), (1, 2, 1990), "N") for n in range(4)]

FILMS = film_file(SAMPLE_FILMS)
MEMBER_BYTES = member_file(MEMBERS)
assert len(FILMS) < 10 * 1024 < len(MEMBER_BYTES)
assert len(MEMBER_BYTES) == 4 * MEMBER_RECORD_SIZE

# (name, file size limit in bash's 1024-byte blocks)
CASES = [
    ("the film save fails", 5),
    ("the member save fails", 10),
]


def run_case(name, limit_blocks):
    with WorkFolder(FILMS, MEMBER_BYTES) as folder:
        before = folder.snapshot()
        # SIGXFSZ is left at its default action, which kills: the program has to ignore it
        # itself, so that the write past the limit fails with EFBIG and the save reports it.
        prefix = "ulimit -f %d;" % limit_blocks
        with TmuxSession([PROGRAM], cwd=folder.path, prefix=prefix) as session:
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            session.send_literal("3")
            status = session.wait_exit()
            lines = session.lines()
            check(status == 101, "%s: exit status %d, wanted 101\n%s"
                  % (name, status, "\n".join(lines)))
            # No further screen: the main menu stays, the report below it.
            start, box = MAIN_MENU
            expected = menu_screens.expected_rows(MAIN_MENU)
            below = start + len(box)
            check(lines[:below - 1] == expected[:below - 1],
                  "%s: the main menu did not stay:\n%s" % (name, "\n".join(lines)))
            check(REPORT.fullmatch(lines[below - 1].rstrip()),
                  "%s: row %d is %r, wanted the report line" % (name, below, lines[below - 1]))
            hint = [line for line in lines[below:] if line.strip()]
            check(hint and hint[0].startswith("videoklub: the disk or the file size limit"),
                  "%s: no hint below the report line:\n%s" % (name, "\n".join(lines)))
            check(all(line.strip() for line in lines[below:below + len(hint)]),
                  "%s: the hint is not right below the report line:\n%s"
                  % (name, "\n".join(lines)))
            modes_before, modes_after = session.stty()
            check(modes_before == modes_after, "%s: terminal modes not given back" % name)

        after = beside_the_backups(folder.snapshot())
        check(sorted(after) == sorted(list(before) + [JOURNAL]),
              "%s: the folder holds %s, wanted the two data files and the journal"
              % (name, sorted(after)))
        check(after[MEMBER_FILE] == before[MEMBER_FILE],
              "%s: Clanovi.dat changed (%d bytes, was %d)"
              % (name, len(after[MEMBER_FILE]), len(before[MEMBER_FILE])))
        check(after[FILM_FILE] == before[FILM_FILE],
              "%s: Filmovi.dat changed (%d bytes, was %d)"
              % (name, len(after[FILM_FILE]), len(before[FILM_FILE])))

        # Room again: the next start saves the earlier session's work, then its own key 3.
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            session.send_literal("3")
            status = session.wait_exit()
            check(status == 0, "%s: the next start ended with %d" % (name, status))
        after = beside_the_backups(folder.snapshot())
        check(sorted(after) == sorted(before), "%s: the folder holds %s after the next start"
              % (name, sorted(after)))
        check(len(after[FILM_FILE]) == 10200 and films_in(after[FILM_FILE])[:3] == SAMPLE_FILMS,
              "%s: the film file was not saved whole" % name)
        check(len(after[MEMBER_FILE]) == len(MEMBER_BYTES),
              "%s: the member file was not saved whole" % name)


run_checks(*case_checks(CASES, run_case))
