"""A terminal made smaller than 80x25 gets a message naming the size needed and the size it has;
no key typed while it stands is acted on (the break aside), and at 80x25 again the screen stands
whole and keys count again. A larger terminal shows the screen at its top-left. A break on a
terminal that is too small leaves the last screen's text in place of the message, with the
cursor below it."""

import time

import re

import menu_screens
from menu_screens import FILMS_MENU, MAIN_MENU
from tmux_session import TmuxSession
from videoklub_files import (WorkFolder, case_checks, check, program_from_arguments,
                             run_checks)

PROGRAM = program_from_arguments()

NEEDED = re.compile(r"80 kolona i 25 redova")



def wait_for_message(session, columns, rows):
    now = re.compile(r"kolona %d, redova %d" % (columns, rows))

    def shown(lines):
        text = " ".join(line.strip() for line in lines)
        return bool(NEEDED.search(text) and now.search(text))
    session.wait_until(shown, "the message for a %dx%d terminal" % (columns, rows))
    lines = session.lines()
    check(len(lines) == rows and all(len(line) == columns for line in lines),
          "the pane is not %dx%d" % (columns, rows))
    # Nothing of the menu is left behind the message.
    check(not any("║" in line or "═" in line for line in lines),
          "box characters beside the message:\n" + "\n".join(lines))


def check_menu(session, menu, name):
    expected = menu_screens.expected_rows(menu)
    try:
        session.wait_until(lambda lines: [line[:80] for line in lines[:25]] == expected, name)
    except AssertionError:
        raise AssertionError("%s:\n%s" % (name, menu_screens.differences(
            [line[:80] for line in session.lines()], expected)))
    cells = session.cells()
    wrong = [(c + 1, r + 1) for r in range(25) for c in range(80)
             if (cells[r][c].fg, cells[r][c].bg) != (97, 44)]
    check(not wrong, "%s: cells not white on blue: %s" % (name, wrong[:5]))


def test_smaller_and_back():
    with WorkFolder() as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            check_menu(session, MAIN_MENU, "the main menu at start")
            session.resize(60, 20)
            wait_for_message(session, 60, 20)
            session.resize(80, 25)
            check_menu(session, MAIN_MENU, "the main menu back at 80x25")

            # One column short is too small as well; a key typed meanwhile does nothing.
            session.resize(79, 25)
            wait_for_message(session, 79, 25)
            session.send_literal("1")
            time.sleep(0.3)
            session.resize(80, 25)
            check_menu(session, MAIN_MENU, "the main menu after 1 typed at 79x25")
            session.send_literal("1")
            check_menu(session, FILMS_MENU, "the films menu after 1 typed at 80x25")

            session.resize(100, 30)
            check_menu(session, FILMS_MENU, "the films menu on a 100x30 terminal")
            session.send_literal("7")
            check_menu(session, MAIN_MENU, "the main menu after 7 on a 100x30 terminal")
            session.resize(80, 25)
            check_menu(session, MAIN_MENU, "the main menu back at 80x25 from 100x30")

            session.send_literal("3")
            check(session.wait_exit() == 0, "exit status %s after 3" % session.exit_status())
            before, after = session.stty()
            check(before == after, "terminal modes not given back")


def break_on_a_small_terminal(name, columns, rows):
    with WorkFolder() as folder:
        with TmuxSession([PROGRAM], cwd=folder.path, columns=columns, rows=rows) as session:
            wait_for_message(session, columns, rows)
            # Key 3 is not acted on while the operator cannot see the screen.
            session.send_literal("3")
            time.sleep(0.5)
            check(session.exit_status() is None, "%s: key 3 ended the program" % name)
            wait_for_message(session, columns, rows)
            session.send_keys("C-c")
            check(session.wait_exit() == 255, "%s: exit status %s after Ctrl-C"
                  % (name, session.exit_status()))
            lines = session.lines()
            # The last screen's text with "^C" below it, where the message stood.
            text = "\n".join(lines)
            check("^C" in text and "Prozor" not in text,
                  "%s: the screen at the end:\n%s" % (name, text))
            check(session.modes() == (True, True),
                  "%s: cursor shown, auto-wrap on: %s" % (name, session.modes()))
            before, after = session.stty()
            check(before == after, "%s: terminal modes not given back" % name)


# (name, columns, rows)
SMALL_TERMINALS = [
    ("Ctrl-C on a 60x20 terminal", 60, 20),
    ("Ctrl-C on a 79x25 terminal", 79, 25),
    ("Ctrl-C on a 100x30 terminal made 100x10", 100, 10),
]

run_checks(test_smaller_and_back, *case_checks(SMALL_TERMINALS, break_on_a_small_terminal))
