"""Keys through the real terminal's decoder at the menus: cursor and function keys, a lone
Escape, other digits, letters and Enter choose nothing and draw nothing; the menu goes on
waiting. Escape with a key right behind it, in one write (as Alt with the key sends it), is the
Escape key and then that key, so Escape and 1 open the films menu. A character the program has
nothing to keep as (Chinese, an emoji, the euro sign) and the sequence of a key it does not
know are one key each: a menu ignores them without a sound, a pause ends with them, and on a
line the bell rings for the character alone."""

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


def ignored(session, menu, name, *keys, literal=False):
    """Sends the keys (tmux key names, or the texts themselves when literal); nothing may be
    written to the terminal, the bell included, and the menu must stand."""
    before = session.settled_output()
    for key in keys:
        if literal:
            session.send_literal(key)
        else:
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
            ignored(session, FILMS_MENU, "films menu", "中", "😀", "€", "\x1bOK", "\x1b[1;2X",
                    literal=True)

            # At the pause of the listing of an empty catalogue, the euro sign is the key.
            session.send_literal("5")
            session.wait_for_text("Pritisnite neki taster")
            session.send_literal("€")
            show(session, FILMS_MENU, "the films menu after the euro sign at the pause")

            # On a line the character is not taken, and the bell rings for it once.
            session.send_literal("3")
            session.wait_for_text("Unesite kataloski broj")
            before = session.settled_output()
            session.send_literal("a€b")
            written = session.settled_output(quiet_seconds=SETTLE_SECONDS)[len(before):]
            check(written.count(b"\x07") == 1, "a\u20acb on a line wrote %r" % written)
            check("o kome zelite podatke : ab" in session.text(),
                  "the line after a\u20acb:\n" + session.text())
            session.send_keys("Enter")
            session.wait_for_text("Pritisnite neki taster")
            session.send_literal("x")
            show(session, FILMS_MENU, "the films menu after the film data")
            session.send_keys("M-7")
            show(session, MAIN_MENU, "the main menu after Alt-7 (Escape, then 7)")
            session.send_literal("3")
            check(session.wait_exit() == 0, "exit status %s after 3" % session.exit_status())


run_checks(test_keys_outside_the_menus)
