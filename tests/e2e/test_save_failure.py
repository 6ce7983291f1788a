"""A save that fails part way at the end of work (a file size limit stands in for a full disk):
the report "Runtime error 101 ...", exit status 101, no farewell line, no temporary file left,
and the file whose save failed still holds its previous bytes. The films are saved first: when
they fail the member file is not touched; when the members fail the films are already saved."""

import re

import menu_screens
from menu_screens import MAIN_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, MEMBER_FILE, MEMBER_RECORD_SIZE, SAMPLE_FILMS, WorkFolder,
                             beside_the_backups, case_checks, check, film_file, films_in,
                             member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

REPORT = re.compile(r"Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\.")

# Four members: 10360 bytes, just more than the film file's 10200.
MEMBERS = [("Clan %d" % n, 20 + n, ("NASLOV %d" % n,), (1, 2, 1990), "N") for n in range(4)]

FILMS = film_file(SAMPLE_FILMS)
MEMBER_BYTES = member_file(MEMBERS)
assert len(FILMS) < 10 * 1024 < len(MEMBER_BYTES)
assert len(MEMBER_BYTES) == 4 * MEMBER_RECORD_SIZE

# (name, file size limit in bash's 1024-byte blocks, whether the film file is saved)
CASES = [
    ("the film save fails", 5, False),
    ("the member save fails", 10, True),
]


def run_case(name, limit_blocks, films_saved):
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
        check(sorted(after) == sorted(before),
              "%s: the folder holds %s, wanted only the two data files" % (name, sorted(after)))
        check(after[MEMBER_FILE] == before[MEMBER_FILE],
              "%s: Clanovi.dat changed (%d bytes, was %d)"
              % (name, len(after[MEMBER_FILE]), len(before[MEMBER_FILE])))
        if films_saved:
            check(len(after[FILM_FILE]) == 10200 and films_in(after[FILM_FILE])[:3] == SAMPLE_FILMS,
                  "%s: the film file was not saved whole" % name)
        else:
            check(after[FILM_FILE] == before[FILM_FILE],
                  "%s: Filmovi.dat changed (%d bytes, was %d)"
                  % (name, len(after[FILM_FILE]), len(before[FILM_FILE])))


run_checks(*case_checks(CASES, run_case))
