"""Control bytes in a text reach the terminal only as glyphs (Escape as ←, the bell as •): an
escape sequence in the data can neither retitle the window nor clear the screen. The line editor
echoes what is typed; Escape clears the line, also with the next key right behind it, which is
then typed; Ctrl-C in the middle of a line is the break."""

import os

from tmux_session import TmuxSession
from videoklub_files import WorkFolder, check, program_from_arguments, run_checks

PROGRAM = os.path.join(os.path.dirname(program_from_arguments()), "console_check")

# The text as the console must show it: each control byte as its code-page-437 glyph.
CONTROL_TEXT = "Kontrolni znaci: [←]0;HACKED•][←[2J][•]"


def start(session):
    session.wait_for_text("Unesite red:", row=3)
    lines = session.lines()
    check(lines[1][1:].startswith(CONTROL_TEXT),
          "row 2 is %r, wanted the control text as glyphs %r" % (lines[1], CONTROL_TEXT))
    # An erase that got through would have wiped the frame drawn before the text.
    check(lines[0].startswith("╔") and lines[0].rstrip().endswith("╗") and
          "PROVERA KONZOLE" in lines[0], "the frame's top row is gone: %r" % lines[0])
    check(lines[24].startswith("╚") and lines[24].rstrip().endswith("╝"),
          "the frame's bottom row is gone: %r" % lines[24])
    check(all(line[0] == "║" for line in lines[1:24]), "the frame's left side is broken")
    check(session.title() != "HACKED", "the window was retitled to %r" % session.title())
    check(session.cursor() == (15, 3), "cursor at %s, wanted after the prompt (15, 3)"
          % (session.cursor(),))


def check_legend(session):
    """The genre legend on row 5: the initials red on blue, the other letters bright white on
    blue."""
    legend = "  Akcioni  Drama  S/f  Komedija  Triler"
    row = session.cells()[4]
    text = "".join(cell.char for cell in row[1:1 + len(legend)])
    check(text == legend, "row 5 holds %r, wanted the legend %r" % (text, legend))
    for offset, character in enumerate(legend):
        cell = row[1 + offset]
        if character == " ":
            check(cell.bg == 44, "legend blank at column %d is not on blue" % (2 + offset))
            continue
        initial = character in "ADSKT"
        wanted = (31, 44, False) if initial else (97, 44, False)
        got = (cell.fg, cell.bg, cell.bold)
        check(got == wanted, "legend cell %d (%r) is %s, wanted %s"
              % (2 + offset, character, got, wanted))


def test_control_bytes_and_a_line_read():
    with WorkFolder(None, None) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            title = session.title()
            start(session)
            session.send_literal("Dobar dan")
            session.send_keys("Enter")
            session.wait_for_text("Procitano: [Dobar dan]", row=4)
            session.wait_for_text("Pritisnite taster.", row=6)
            check_legend(session)
            check(session.title() == title, "the window's title changed from %r to %r"
                  % (title, session.title()))
            session.send_literal("x")
            check(session.wait_exit() == 0, "exit status %s, wanted 0" % session.exit_status())
            before, after = session.stty()
            check(before == after, "terminal modes not given back")


def test_escape_and_a_key_in_one_write():
    with WorkFolder(None, None) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            start(session)
            session.send_literal("abc")
            session.wait_for_text("Unesite red: abc", row=3)
            session.send_literal("\x1bx")
            session.send_keys("Enter")
            session.wait_for_text("Procitano: [x]", row=4)
            session.send_literal("x")
            check(session.wait_exit() == 0, "exit status %s, wanted 0" % session.exit_status())


def test_break_inside_a_line():
    with WorkFolder(None, None) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            start(session)
            session.send_literal("abc")
            session.wait_for_text("Unesite red: abc", row=3)
            session.send_keys("C-c")
            status = session.wait_exit()
            row = session.row(3)
            check(status == 255, "exit status %d after Ctrl-C, wanted 255" % status)
            check(row[1:].startswith("Unesite red: abc^C"),
                  "row 3 is %r, wanted \"^C\" after the typed text" % row)
            check("Procitano" not in session.text(), "the line was taken as read")
            before, after = session.stty()
            check(before == after, "terminal modes not given back:\n  before %s\n  after  %s"
                  % (before, after))


run_checks(test_control_bytes_and_a_line_read, test_escape_and_a_key_in_one_write,
           test_break_inside_a_line)
