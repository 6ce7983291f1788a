"""Keys from a file or a pipe instead of a terminal: they are taken as typed, and when they run
out before the end of work the program ends with 255 and saves nothing. With the screen on a
terminal all the same, that terminal is given back as it was."""

import os
import shlex
import subprocess

from tmux_session import TmuxSession

from videoklub_files import (FILM_FILE, MEMBER_FILE, SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder,
                             case_checks, check, film_file, films_in, member_file, members_in,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

FAREWELL = b"********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********"


def run(folder, keys):
    """Runs the program with the keys as its standard input (None: /dev/null)."""
    return subprocess.run([PROGRAM], cwd=folder.path, timeout=20,
                          input=keys, stdin=subprocess.DEVNULL if keys is None else None,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


# (name, keys, exit status, saved)
CASES = [
    ("key 3 alone", b"3", 0, True),
    ("through both menus, then 3", b"17283", 0, True),
    ("input of nothing (/dev/null)", None, 255, False),
    ("keys ending inside the members menu", b"12", 255, False),
]


def run_case(name, keys, status, saved):
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = folder.snapshot()
        result = run(folder, keys)
        check(result.returncode == status, "%s: exit status %d, wanted %d; stderr %r"
              % (name, result.returncode, status, result.stderr[-300:]))
        if saved:
            check(FAREWELL in result.stdout, "%s: no farewell line in the output" % name)
            films = folder.read(FILM_FILE)
            check(len(films) == 10200, "%s: Filmovi.dat holds %d bytes" % (name, len(films)))
            check(films_in(films)[:3] == SAMPLE_FILMS, "%s: films saved as %s"
                  % (name, films_in(films)[:3]))
            check(members_in(folder.read(MEMBER_FILE)) == list(reversed(SAMPLE_MEMBERS)),
                  "%s: members saved as %s" % (name, members_in(folder.read(MEMBER_FILE))))
        else:
            check(FAREWELL not in result.stdout, "%s: the farewell line was shown" % name)
            check(folder.data_snapshot() == before, "%s: the data files were changed" % name)


# (name, the keys in the file, exit status, saved)
TERMINAL_CASES = [
    ("key 3 from a file, the screen on a terminal", b"3", 0, True),
    ("an empty file of keys, the screen on a terminal", b"", 255, False),
]

MARK = "after-the-program"


def run_terminal_case(name, keys, status, saved):
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = folder.snapshot()
        keys_file = os.path.join(folder.path, "..", os.path.basename(folder.path) + ".keys")
        with open(keys_file, "wb") as f:
            f.write(keys)
        # What the shell writes after the program shows the colours it was left with.
        script = '%s < %s; status=$?; printf "\\n%s"; exit $status' % (
            shlex.quote(PROGRAM), shlex.quote(keys_file), MARK)
        try:
            with TmuxSession(["bash", "-c", script], cwd=folder.path) as session:
                got = session.wait_exit()
                session.wait_for_text(MARK, timeout=5)
                check(got == status, "%s: exit status %d, wanted %d" % (name, got, status))
                if saved:
                    check(session.row(1).rstrip() == FAREWELL.decode(),
                          "%s: row 1 is %r" % (name, session.row(1)))
                marks = [row for row in session.cells()
                         if "".join(c.char for c in row).startswith(MARK)]
                colours = {(c.fg, c.bg) for c in marks[0][:len(MARK)]} if marks else None
                check(session.modes() == (True, True) and colours == {(None, None)},
                      "%s: the terminal is not given back: (cursor shown, auto-wrap on) is %s, "
                      "text written after the program has the colours %s, wanted the "
                      "terminal's own" % (name, session.modes(), colours))
        finally:
            os.unlink(keys_file)
        if saved:
            check(len(folder.read(FILM_FILE)) == 10200, "%s: films not saved" % name)
        else:
            check(folder.data_snapshot() == before, "%s: the data files were changed" % name)


run_checks(*case_checks(CASES, run_case), *case_checks(TERMINAL_CASES, run_terminal_case))
