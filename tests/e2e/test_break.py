"""Ways out without saving, at a menu: Ctrl-C typed and SIGINT (the break: "^C" on the screen,
status 255), SIGTERM from outside (status 255, the screen as it stood, no "^C") and SIGHUP
(status 255, nothing more drawn). Every one leaves both files as they were, gives the terminal
back its modes and colours, and then says in one line what became of the session's work. The
break (Ctrl-C, SIGINT) takes the session's journal with it; SIGTERM and SIGHUP leave it for the
next start."""

import shlex
import signal

import menu_screens
from menu_screens import FILMS_MENU, MAIN_MENU
from tmux_session import TmuxSession
from videoklub_files import (SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder, case_checks, check,
                             film_file, member_file, program_from_arguments, run_checks,
                             terminal_rows)

PROGRAM = program_from_arguments()

# What gives the terminal back: colours reset (SGR 0), auto-wrap on, the cursor shown.
RESTORE = b"\x1b[0m\x1b[?7h\x1b[?25h"
# What the shell prints after the program in the test of the hang-up.
AFTER = "PROMPT>"
# The line after the program, on a session that changed nothing.
AFTER_THE_BREAK = ("videoklub: the break ended the work; the session had changed nothing, and "
                   "the data files are as it found them")
AFTER_OUTSIDE = ("videoklub: the work ended without the end of work; the session had changed "
                 "nothing, and the data files are as it found them")


def ctrl_c(session):
    session.send_keys("C-c")


def send(number):
    return lambda session: session.signal(number)


# (name, the menu keys first, how the program is stopped, whether "^C" is shown, menu shown)
CASES = [
    ("Ctrl-C at the main menu", "", ctrl_c, True, MAIN_MENU),
    ("Ctrl-C at the films menu", "1", ctrl_c, True, FILMS_MENU),
    ("SIGINT at the main menu", "", send(signal.SIGINT), True, MAIN_MENU),
    ("SIGTERM at the main menu", "", send(signal.SIGTERM), False, MAIN_MENU),
    ("SIGHUP at the main menu", "", send(signal.SIGHUP), False, MAIN_MENU),
]


def run_case(name, keys, stop, caret_shown, menu):
    # Files the program would rewrite if it saved: real content, so any write shows.
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before_files = folder.snapshot()
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            if keys:
                session.send_literal(keys)
                session.wait_until(menu_screens.is_shown(menu), "the menu after %r" % keys)
            session.record_output()
            stop(session)
            status = session.wait_exit()
            lines = session.lines()
            check(status == 255, "%s: exit status %d, wanted 255" % (name, status))
            start, box = menu
            below = start + len(box)  # the cursor's row while the menu waits
            expected = menu_screens.expected_rows(menu)
            hung_up = name.startswith("SIGHUP")
            if caret_shown:
                expected[below - 1] = "^C".ljust(80)
                after_row = below + 1
                line = AFTER_THE_BREAK
            else:
                after_row = below
                line = AFTER_OUTSIDE
            # Once the terminal is given back, the line about the session's work stands below
            # the last screen, which stays; where it and the row its line end leads to do not
            # fit below, the screen moves up.
            rows = terminal_rows(line)
            scrolled = max(0, after_row + len(rows) - len(lines))
            if scrolled:
                expected = expected[scrolled:] + [" " * 80] * scrolled
                after_row -= scrolled
            shown = [row.rstrip() for row in lines[after_row - 1:]]
            check(shown[:len(rows)] == rows and not any(shown[len(rows):]),
                  "%s: below the screen:\n%s\nwanted\n%s"
                  % (name, "\n".join(shown), "\n".join(rows)))
            for row in range(after_row, after_row + len(rows)):
                expected[row - 1] = lines[row - 1]
            check(lines == expected, "%s: the screen at the end:\n%s"
                  % (name, menu_screens.differences(lines, expected)))
            output = session.settled_output()
            if caret_shown:
                check(b"^C" in output, "%s: \"^C\" not in the output" % name)
            else:
                check(b"^C" not in output, "%s: \"^C\" in the output %r" % (name, output))
            if hung_up:
                # A terminal that hung up gets nothing more drawn, only given back and then the
                # line; a terminal that is gone does not take even that.
                wanted = RESTORE + line.encode() + b"\r\n"
                check(output == wanted, "%s: the program wrote %r after the hang-up,"
                      " wanted %r alone" % (name, output, wanted))
            check(session.modes() == (True, True),
                  "%s: cursor shown, auto-wrap on: %s" % (name, session.modes()))
            before, after = session.stty()
            check(before == after, "%s: terminal modes not given back:\n  before %s\n  after  %s"
                  % (name, before, after))
        after_files = folder.snapshot()
        journal = after_files.pop(".videoklub-journal", None)
        check(after_files == before_files, "%s: the data files were changed" % name)
        from_outside = name.startswith(("SIGTERM", "SIGHUP"))
        check((journal is not None) == from_outside, "%s: the journal %s" % (
            name, "is gone" if from_outside else "was left"))


def test_hang_up_leaves_the_shell_its_colours():
    """kill -HUP while the terminal is still there: what the shell prints afterwards stands in
    the terminal's own colours, not white on blue."""
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path,
                         after="printf %s" % shlex.quote(AFTER)) as session:
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            session.signal(signal.SIGHUP)
            check(session.wait_exit() == 255, "exit status %s after SIGHUP, wanted 255"
                  % session.exit_status())
            session.wait_for_text(AFTER)
            cells = [cell for line in session.cells() for cell in line]
            text = "".join(cell.char for cell in cells)
            at = text.index(AFTER)
            printed = cells[at:at + len(AFTER)]
            wrong = [(cell.char, cell.fg, cell.bg) for cell in printed
                     if (cell.fg, cell.bg, cell.bold) != (None, None, False)]
            check(not wrong, "the shell's text after the hang-up is not in the default colours:"
                  " %s" % wrong)
            check(session.modes() == (True, True),
                  "cursor shown, auto-wrap on after the hang-up: %s" % (session.modes(),))


run_checks(*case_checks(CASES, run_case), test_hang_up_leaves_the_shell_its_colours)
