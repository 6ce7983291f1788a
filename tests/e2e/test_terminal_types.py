"""The same screens on every kind of terminal: the program runs in tmux with TERM naming the
xterm family, tmux and screen, the Linux console, a plain VT100 and a type the terminfo
database does not know (which gets the plain sequences every terminal has), and walks the
menus, a film listing and typing at a prompt. After every key each terminal type shows what
the unknown one shows: the same text, the same colours (bold with 30-37 standing for 90-97 on
the eight-colour types, a blank seen only by its background) and the cursor in the same place.

tmux reports no colour for cells that were erased rather than written, which only the types
that erase in the current background (xterm, linux) do; their text and the colours of their
written cells are still compared, and the renderer's tests read erased cells back in full."""

import time

from tmux_session import TmuxSession
from videoklub_files import (SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder, check, film_file,
                             member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

REFERENCE = "videoklub-unknown-terminal"
TERMINAL_TYPES = ["xterm-256color", "xterm", "tmux-256color", "screen-256color", "screen",
                  "linux", "vt100"]

# Each key and a text the screen after it shows.
STEPS = [
    (None, "3. KRAJ RADA"),
    ("1", "7. NAZAD"),
    ("5", SAMPLE_FILMS[0][0]),
    ("x", SAMPLE_FILMS[1][0]),
    ("x", SAMPLE_FILMS[2][0]),
    ("x", "7. NAZAD"),
    ("1", "Unesite kataloski broj filma :"),
    ("4", "Unesite kataloski broj filma : 4"),
    ("2", "Unesite kataloski broj filma : 42"),
    ("\x08", "Unesite kataloski broj filma : 4 "),
    ("7", "Unesite kataloski broj filma : 47"),
]


def settled(session, text, timeout=5.0):
    """The screen (text rows, cells, cursor) once it shows the text and stays the same."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        now = (session.lines(), session.cells(), session.cursor())
        if any(text in line for line in now[0]) and now == last:
            return now
        last = now
        time.sleep(0.05)
    raise AssertionError("the screen never settled showing %r:\n%s"
                         % (text, "\n".join(session.lines())))


def screens(terminal_type):
    """The screens after each step with TERM set to the terminal type."""
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        prefix = "export TERM=%s;" % terminal_type
        with TmuxSession([PROGRAM], cwd=folder.path, prefix=prefix) as session:
            shown = []
            for key, text in STEPS:
                if key is not None:
                    session.send_literal(key)
                shown.append(settled(session, text))
            return shown


def colour(cell):
    """What the cell shows of its colours: bold with 30-37 is the bright 90-97; a blank shows
    only its background."""
    foreground = cell.fg
    if cell.bold and isinstance(foreground, int) and 30 <= foreground <= 37:
        foreground += 60
    return (cell.bg,) if cell.char == " " else (foreground, cell.bg)


def difference(shown, expected):
    lines, cells, cursor = shown
    expected_lines, expected_cells, expected_cursor = expected
    for row, (line, wanted) in enumerate(zip(lines, expected_lines), start=1):
        if line != wanted:
            return "row %d reads |%s|, wanted |%s|" % (row, line, wanted)
    for row, (line, wanted) in enumerate(zip(cells, expected_cells), start=1):
        # Cells tmux leaves out were erased: only their text (a blank) is known.
        for column, (cell, wanted_cell) in enumerate(zip(line, wanted), start=1):
            if colour(cell) != colour(wanted_cell):
                return "cell %d,%d %r is %s, wanted %s" % (
                    column, row, cell.char, colour(cell), colour(wanted_cell))
    if cursor != expected_cursor:
        return "cursor at %s, wanted %s" % (cursor, expected_cursor)
    return None


def test_every_terminal_type_shows_the_same_screens():
    reference = screens(REFERENCE)
    for terminal_type in TERMINAL_TYPES:
        for (key, text), shown, expected in zip(STEPS, screens(terminal_type), reference):
            wrong = difference(shown, expected)
            check(wrong is None, "TERM=%s after %r (%s): %s" % (terminal_type, key, text, wrong))


run_checks(test_every_terminal_type_shows_the_same_screens)
