"""A save that fails at the end of work (a file size limit stands in for a full disk): the
report "Runtime error 101 ...", exit status 101, no farewell line, no temporary file left, and
both files still hold their previous bytes: everything that can refuse either file is checked
before the first is replaced. The hint below the report names both files as they are (neither
written) and what the next start does with the session's journal. The journal stays, and the
next start, with room again, saves what this one could not and says so below the farewell."""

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

# A film added at the front of the catalogue, back at the main menu.
ADD_FILM = "11" + "k-9\r" + "novi film\r" + "Mika Mikic\r" + "d\r" + "x" + "7"

FAREWELL = "********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********"


def refused(file_name, other, work):
    return ("videoklub: the disk or the file size limit refused the save of %s in %%s; %s still "
            "holds what it held before this save, and %s was not written; %s: make room on the "
            "disk or raise the file size limit (ulimit -f) and start again"
            % (file_name, file_name, other, work))


NOTHING_LOST = "the session had changed nothing, so nothing of its work is lost"
FILM_KEPT = ("the journal %s/" + JOURNAL + " keeps the session's 1 finished command, and the "
               "next start finishes this save with it")

# (name, file size limit in bash's 1024-byte blocks, keys before key 3, the hint with %s for
# the folder)
CASES = [
    ("the film save fails", 5, "", refused(FILM_FILE, MEMBER_FILE, NOTHING_LOST)),
    ("the member save fails", 10, "", refused(MEMBER_FILE, FILM_FILE, NOTHING_LOST)),
    ("the member save fails after a film was added", 10, ADD_FILM,
     refused(MEMBER_FILE, FILM_FILE, FILM_KEPT)),
]


def words(rows):
    """The text of screen rows as one line with single blanks (a wrapped line breaks anywhere)."""
    return " ".join("".join(rows).split())


def run_case(name, limit_blocks, keys, wanted_hint):
    with WorkFolder(FILMS, MEMBER_BYTES) as folder:
        before = folder.snapshot()
        # SIGXFSZ is left at its default action, which kills: the program has to ignore it
        # itself, so that the write past the limit fails with EFBIG and the save reports it.
        prefix = "ulimit -f %d;" % limit_blocks
        with TmuxSession([PROGRAM], cwd=folder.path, prefix=prefix) as session:
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            if keys:
                session.send_literal(keys)
                session.wait_for_text("3. KRAJ RADA")
                session.wait_idle()
            session.send_literal("3")
            status = session.wait_exit()
            lines = session.lines()
            check(status == 101, "%s: exit status %d, wanted 101\n%s"
                  % (name, status, "\n".join(lines)))
            # No further screen: the main menu stays, the report below it (a hint longer than
            # the rows below the menu moves them up).
            start, box = MAIN_MENU
            expected = menu_screens.expected_rows(MAIN_MENU)
            below = start + len(box)
            reports = [row for row, line in enumerate(lines) if REPORT.fullmatch(line.rstrip())]
            check(len(reports) == 1, "%s: no report line:\n%s" % (name, "\n".join(lines)))
            scrolled = below - 1 - reports[0]
            check(0 <= scrolled and lines[:below - 1 - scrolled] == expected[scrolled:below - 1],
                  "%s: the main menu did not stay:\n%s" % (name, "\n".join(lines)))
            below -= scrolled
            hint = [line for line in lines[below:] if line.strip()]
            check(hint and hint[0].startswith("videoklub: the disk or the file size limit"),
                  "%s: no hint below the report line:\n%s" % (name, "\n".join(lines)))
            check(all(line.strip() for line in lines[below:below + len(hint)]),
                  "%s: the hint is not right below the report line:\n%s"
                  % (name, "\n".join(lines)))
            wanted = wanted_hint.replace("%s", folder.path)
            check(words(lines[below:]) == " ".join(wanted.split()),
                  "%s: the hint is\n%s\nwanted\n%s" % (name, words(lines[below:]), wanted))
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
            lines = session.lines()
            check(lines[0].rstrip() == FAREWELL, "%s: no farewell line:\n%s"
                  % (name, "\n".join(lines)))
            # Below the farewell line, what the start did with the earlier session's journal.
            notice = ("videoklub: an earlier session ended before its work was saved; its 1 "
                      "finished command was saved in %s/%s and %s/%s"
                      % (folder.path, FILM_FILE, folder.path, MEMBER_FILE)) if keys else ""
            check(words(lines[1:]) == notice, "%s: below the farewell line:\n%s\nwanted\n%s"
                  % (name, words(lines[1:]), notice))
        after = beside_the_backups(folder.snapshot())
        check(sorted(after) == sorted(before), "%s: the folder holds %s after the next start"
              % (name, sorted(after)))
        first = 1 if keys else 0  # the film added stands first
        check(len(after[FILM_FILE]) == 10200 and
              films_in(after[FILM_FILE])[first:first + 3] == SAMPLE_FILMS,
              "%s: the film file was not saved whole" % name)
        check(len(after[MEMBER_FILE]) == len(MEMBER_BYTES),
              "%s: the member file was not saved whole" % name)


run_checks(*case_checks(CASES, run_case))
