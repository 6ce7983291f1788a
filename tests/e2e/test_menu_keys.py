"""Keys through the real terminal's decoder at the menus: cursor and function keys, a lone
Escape, other digits, letters and Enter choose nothing and draw nothing; the menu goes on
waiting. Escape with a key right behind it, in one write (as Alt with the key sends it), is the
Escape key and then that key, so Escape and 1 open the films menu."""

import time

import menu_screens
from menu_screens import FILMS_MENU, MAIN_MENU, MEMBERS_MENU
from tmux_session import TmuxSession
from videoklub_files import WorkFolder, check, program_from_arguments, run_checks

PROGRAM = program_from_arguments()

# Longer than the program waits after a lone Escape for the rest of a sequence, and time for the
# keys to be read.
SETTLE_SECONDS = 0.3


def show(session, menu, name):
    try:
        session.wait_until(menu_screens.is_shown(menu), name, timeout=5)
    except AssertionError:
        raise AssertionError("%s:\n%s" % (name, menu_screens.differences(
            session.lines(), menu_screens.expected_rows(menu))))


def ignored(session, menu, name, *keys):
    """Sends the keys; nothing may be written to the terminal and the menu must stand."""
    before = session.settled_output()
    for key in keys:
        session.send_keys(key)
    time.sleep(SETTLE_SECONDS)
    written = session.output()[len(before):]
    check(written == b"", "%s: the keys %s made the program write %r" % (name, keys, written))
    show(session, menu, "%s after %s" % (name, keys))
    check(session.exit_status() is None, "%s: the program ended" % name)


def test_keys_outside_the_menus():
    with WorkFolder() as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            show(session, MAIN_MENU, "the main menu at start")
            session.record_output()
            ignored(session, MAIN_MENU, "main menu", "Up", "F1", "M-0", "PageDown", "F12",
                    "0", "9", "a", "Enter", "Escape")
            # Had any of them opened the films menu, 2 would start a film command there.
            session.send_literal("2")
            show(session, MEMBERS_MENU, "the members menu after 2")
            # The record of the output works: the members menu is in it.
            deadline = time.monotonic() + 5
            while b"C L A N O V I" not in session.output() and time.monotonic() < deadline:
                time.sleep(0.02)
            check(b"C L A N O V I" in session.output(), "the output is not being recorded")
            ignored(session, MEMBERS_MENU, "members menu", "Down", "Home", "F10", "9", "Escape")
            session.send_literal("8")
            show(session, MAIN_MENU, "the main menu after 8")

            # Escape and 1 in one write: the Escape key, ignored, then 1.
            session.send_literal("\x1b1")
            show(session, FILMS_MENU, "the films menu after Escape and 1 in one write")
            ignored(session, FILMS_MENU, "films menu", "Left", "End", "F5", "8", "M-9", "Escape")
            session.send_keys("M-7")
            show(session, MAIN_MENU, "the main menu after Alt-7 (Escape, then 7)")
            session.send_literal("3")
            check(session.wait_exit() == 0, "exit status %s after 3" % session.exit_status())


run_checks(test_keys_outside_the_menus)
