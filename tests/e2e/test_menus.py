"""The three menus on a real terminal, white on blue, the way between them, and the end of work:
the farewell line, the terminal given back as it was and both files written."""

import menu_screens
from menu_screens import FILMS_MENU, MAIN_MENU, MEMBERS_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, MEMBER_FILE, SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder,
                             beside_the_backups, check, film_file, films_in, member_file,
                             members_in, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

FAREWELL = "********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********"


def show(session, menu, name):
    """Waits until the menu screen stands whole, and checks its colours and the cursor."""
    try:
        session.wait_until(menu_screens.is_shown(menu), name, timeout=5)
    except AssertionError:
        raise AssertionError("%s not shown as it should be:\n%s" % (
            name, menu_screens.differences(session.lines(), menu_screens.expected_rows(menu))))
    check_white_on_blue(session, name)
    start, box = menu
    check(session.cursor() == (1, start + len(box)),
          "%s: cursor at %s, wanted column 1 of the row below the box (%d)"
          % (name, session.cursor(), start + len(box)))


def check_white_on_blue(session, name):
    cells = session.cells()
    check(len(cells) == 25 and all(len(row) == 80 for row in cells),
          "%s: capture is not 80x25: %s" % (name, [len(row) for row in cells]))
    wrong = [(column + 1, row + 1, cell) for row, line in enumerate(cells)
             for column, cell in enumerate(line) if cell.fg != 97 or cell.bg != 44]
    check(not wrong, "%s: %d cells not bright white (97) on blue (44), first: %s"
          % (name, len(wrong), wrong[:3]))


def test_menus_and_end_of_work():
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            show(session, MAIN_MENU, "main menu at start")
            session.send_literal("1")
            show(session, FILMS_MENU, "films menu after 1")
            session.send_literal("7")
            show(session, MAIN_MENU, "main menu after 7")
            session.send_literal("2")
            show(session, MEMBERS_MENU, "members menu after 2")
            session.send_literal("8")
            show(session, MAIN_MENU, "main menu after 8")
            # Typed ahead: into the films menu and out again, then into the members menu.
            session.send_literal("172")
            show(session, MEMBERS_MENU, "members menu after 1, 7, 2 typed ahead")
            session.send_literal("8")
            show(session, MAIN_MENU, "main menu after 8 again")

            session.send_literal("3")
            status = session.wait_exit()
            lines = session.lines()
            check(status == 0, "exit status %d after 3, wanted 0" % status)
            check(lines[0] == FAREWELL.ljust(80),
                  "row 1 is |%s|, wanted the farewell line" % lines[0])
            check(all(line.strip() == "" for line in lines[1:]),
                  "the screen holds more than the farewell line:\n" + "\n".join(lines))
            check_white_on_blue(session, "after the end of work")
            check(session.cursor() == (1, 2),
                  "cursor at %s after the end of work, wanted (1, 2)" % (session.cursor(),))
            check(session.modes() == (True, True),
                  "cursor shown, auto-wrap on after the end: %s" % (session.modes(),))
            before, after = session.stty()
            check(before == after, "terminal modes not given back:\n  before %s\n  after  %s"
                  % (before, after))

        films = folder.read(FILM_FILE)
        check(len(films) == 10200, "Filmovi.dat holds %d bytes, wanted 10200" % len(films))
        empty = ("", "", " ", " ", "")
        zeroed = ("", "", "\0", "\0", "")
        saved = films_in(films)
        check(saved[:3] == SAMPLE_FILMS, "films saved as %s" % saved[:3])
        check(all(slot in (empty, zeroed) for slot in saved[3:]),
              "empty slots saved as %s" % saved[3:])
        # Loading pushes each member at the head; saving writes from the head.
        members = members_in(folder.read(MEMBER_FILE))
        check(members == list(reversed(SAMPLE_MEMBERS)),
              "members saved as %s, wanted the reverse of the file's order" % members)
        after = folder.snapshot()
        check(sorted(beside_the_backups(after)) == sorted([FILM_FILE, MEMBER_FILE]),
              "the folder holds %s after the save" % sorted(after))
        # The day's first save kept the files as they were.
        backups = sorted(set(after) - set(beside_the_backups(after)))
        check(len(backups) == 2 and backups[0].endswith(MEMBER_FILE)
              and after[backups[0]] == member_file(SAMPLE_MEMBERS),
              "the day's backups are %s" % backups)


run_checks(test_menus_and_end_of_work)
