"""The data folder as the program takes it at start-up, before the terminal is touched: a data
file that is no ordinary file (a FIFO, a link to a device) is refused with 005 and never waited
on; a second program in a folder where one already runs is refused with 032 while the first
works on and saves; temporary files of saves that died are removed; a closed standard input
ends the program as an ended one does. And a break or a hang-up that comes while the end of
work saves waits for both files, then the program ends as the end of work does."""

import os
import re
import signal
import subprocess
import time

import menu_screens
from menu_screens import MAIN_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, JOURNAL, MEMBER_FILE, MEMBER_RECORD_SIZE, SAMPLE_FILMS,
                             SAMPLE_MEMBERS, WorkFolder, case_checks, check, check_hint_below,
                             film_file, films_in, member_file, member_record, members_in,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

FAREWELL = "********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********"
FILMS = film_file(SAMPLE_FILMS)
MEMBERS = member_file(SAMPLE_MEMBERS)


def run_without_terminal(folder, **options):
    """The program with its input at its end; (exit status, standard output)."""
    options.setdefault("stdin", subprocess.DEVNULL)
    result = subprocess.run([PROGRAM], cwd=folder.path, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=20, **options)
    return result.returncode, result.stdout.decode("latin-1")


def hint_of(folder):
    """The hint line a start in the folder writes on standard error (test_stop_hints.py holds
    the texts)."""
    result = subprocess.run([PROGRAM], cwd=folder.path, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=20)
    return result.stderr.decode("latin-1").rstrip("\n")


def check_report_alone_on_terminal(name, folder, number, report):
    """On a terminal: the report line and its hint below it, nothing drawn, the modes given
    back."""
    hint = hint_of(folder)
    with TmuxSession([PROGRAM], cwd=folder.path) as session:
        status = session.wait_exit()
        lines = session.lines()
        check(status == number, "%s on a terminal: exit status %d" % (name, status))
        check(lines[0].rstrip() == report, "%s on a terminal: row 1 is %r" % (name, lines[0]))
        check(hint.startswith("videoklub: "), "%s: the hint is %r" % (name, hint))
        check_hint_below(name, lines, 2, hint)
        blue = [cell for row in session.cells() for cell in row if cell.bg == 44]
        check(not blue, "%s: %d cells drawn in blue" % (name, len(blue)))
        before, after = session.stty()
        check(before == after, "%s: terminal modes not given back" % name)


def fifo(folder, name):
    os.mkfifo(os.path.join(folder.path, name))


def link_to(target):
    def make(folder, name):
        os.symlink(target, os.path.join(folder.path, name))
    return make


# (name, the data file that is strange, how it is made, the report line)
STRANGE_FILES = [
    ("the film file a FIFO", FILM_FILE, fifo, "Runtime error 005 at 0001:0010."),
    ("the member file a FIFO", MEMBER_FILE, fifo, "Runtime error 005 at 0002:0010."),
    ("the member file a link to /dev/null", MEMBER_FILE, link_to("/dev/null"),
     "Runtime error 005 at 0002:0010."),
    ("the film file a link to /dev/zero", FILM_FILE, link_to("/dev/zero"),
     "Runtime error 005 at 0001:0010."),
]


def run_strange_file(name, data_file, make, report):
    with WorkFolder(None if data_file == FILM_FILE else FILMS,
                    None if data_file == MEMBER_FILE else MEMBERS) as folder:
        make(folder, data_file)
        status, output = run_without_terminal(folder)
        check(status == 5, "%s: exit status %d, wanted 5" % (name, status))
        check(output == report + "\n", "%s: standard output %r" % (name, output))
        check_report_alone_on_terminal(name, folder, 5, report)
        check(sorted(os.listdir(folder.path)) == [MEMBER_FILE, FILM_FILE],
              "%s: the folder holds %s" % (name, os.listdir(folder.path)))
        check(not os.path.isfile(os.path.join(folder.path, data_file)),
              "%s: the strange file became an ordinary file" % name)


def test_a_second_program_is_refused_while_the_first_saves():
    name = "a second program in the folder"
    with WorkFolder(FILMS, MEMBERS) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as first:
            first.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            before = folder.snapshot()
            status, output = run_without_terminal(folder)
            report = "Runtime error 032 at 0001:0070."
            check(status == 32, "%s: exit status %d, wanted 32" % (name, status))
            check(output == report + "\n", "%s: standard output %r" % (name, output))
            check_report_alone_on_terminal(name, folder, 32, report)
            check(folder.snapshot() == before, "%s: the folder changed" % name)
            # The first works on undisturbed: its menu is still there and it saves.
            check(first.lines() == menu_screens.expected_rows(MAIN_MENU),
                  "%s: the first program's screen changed" % name)
            first.send_literal("3")
            check(first.wait_exit() == 0, "%s: the first program did not end with 0" % name)
            check(first.row(1).rstrip() == FAREWELL, "%s: no farewell line" % name)
        check(films_in(folder.read(FILM_FILE))[:3] == SAMPLE_FILMS,
              "%s: the films were not saved" % name)
        check(members_in(folder.read(MEMBER_FILE)) == SAMPLE_MEMBERS[::-1],
              "%s: the members were not saved" % name)
        # The lock went with the first program.
        status, output = run_without_terminal(folder)
        check(status == 255 and "Runtime error" not in output,
              "%s: a program after the first ended with %d" % (name, status))


def dead_pid():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def test_stale_temporary_files_are_removed():
    name = "stale temporary files"
    gone = dead_pid()
    # Once the program holds the folder's lock no other save is under way, whatever process
    # number a temporary file carries (a live one's here).
    stale = [".%s.%d-0.tmp" % (FILM_FILE, gone), ".%s.%d-2.tmp" % (MEMBER_FILE, gone),
             ".%s.%d-0.tmp" % (FILM_FILE, os.getpid()),
             ".%s.%d-0123456789abcdef.tmp" % (MEMBER_FILE, os.getpid())]
    # Files that only look alike.
    kept = [".%s.%d-0.tmp" % ("clanovi.dat", gone), "%s.%d-0.tmp" % (FILM_FILE, gone),
            ".%s.%d-0.bak" % (FILM_FILE, gone), ".%s.x-0.tmp" % FILM_FILE]
    with WorkFolder(FILMS, MEMBERS) as folder:
        for entry in stale + kept:
            folder.write(entry, b"x" * 1000)
        status, _ = run_without_terminal(folder)
        check(status == 255, "%s: exit status %d" % (name, status))
        # The input ends at once: the session's journal stays for the next start.
        check(sorted(os.listdir(folder.path)) == sorted([FILM_FILE, MEMBER_FILE, JOURNAL] + kept),
              "%s: the folder holds %s" % (name, sorted(os.listdir(folder.path))))


def test_a_closed_input_ends_as_an_ended_one():
    name = "closed standard input"
    with WorkFolder(FILMS, MEMBERS) as folder:
        before = folder.snapshot()
        status, output = run_without_terminal(folder, stdin=None,
                                              preexec_fn=lambda: os.close(0))
        check(status == 255, "%s: exit status %d, wanted 255" % (name, status))
        check("Runtime error" not in output, "%s: a report line %r" % (name, output))
        check(folder.data_snapshot() == before, "%s: the folder changed" % name)


# About 52 MB of members, so that the save takes long enough to be caught in the middle.
MANY_MEMBERS = 20000
BIG_MEMBER_FILE = member_record("Clan", 1) * MANY_MEMBERS


def temporary_files(folder):
    return [entry for entry in os.listdir(folder.path) if entry.endswith(".tmp")]


def ctrl_c(session):
    session.send_keys("C-c")


def send(number):
    return lambda session: session.signal(number)


# (name, the break, whether the farewell line is drawn)
BREAKS_DURING_SAVE = [
    ("Ctrl-C during the save", ctrl_c, True),
    ("SIGINT during the save", send(signal.SIGINT), True),
    ("SIGTERM during the save", send(signal.SIGTERM), True),
    ("SIGHUP during the save", send(signal.SIGHUP), False),
]


# How often a case is tried when the save went by before it could be held (a busy machine).
ATTEMPTS_TO_CATCH_THE_SAVE = 3


def run_break_during_save(name, stop, farewell_drawn):
    for _ in range(ATTEMPTS_TO_CATCH_THE_SAVE):
        if break_during_save(name, stop, farewell_drawn):
            return
    check(False, "%s: the save was never caught under way" % name)


def break_during_save(name, stop, farewell_drawn):
    """False when the save could not be held in the middle."""
    with WorkFolder(FILMS, BIG_MEMBER_FILE) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu", timeout=30)
            pid = session.pid()
            session.send_literal("3")
            # The program is held as soon as a save's temporary file shows, so the break
            # surely comes while the save is under way; it is let go once the break is sent.
            deadline = time.monotonic() + 20
            while not temporary_files(folder) and time.monotonic() < deadline:
                time.sleep(0.001)
            os.kill(pid, signal.SIGSTOP)
            caught = bool(temporary_files(folder))
            if caught:
                stop(session)
                time.sleep(0.2)  # tmux hands the typed key over
            os.kill(pid, signal.SIGCONT)
            status = session.wait_exit(timeout=30)
            if not caught:
                return False
            lines = session.lines()
            check(status == 0, "%s: exit status %d, wanted 0\n%s"
                  % (name, status, "\n".join(lines)))
            if farewell_drawn:
                check(lines[0].rstrip() == FAREWELL and "^C" not in "".join(lines),
                      "%s: the screen at the end:\n%s" % (name, "\n".join(lines)))
            before, after = session.stty()
            check(before == after, "%s: terminal modes not given back" % name)
        check(films_in(folder.read(FILM_FILE))[:3] == SAMPLE_FILMS,
              "%s: the films were not saved" % name)
        saved = folder.read(MEMBER_FILE)
        check(len(saved) == MANY_MEMBERS * MEMBER_RECORD_SIZE and saved == BIG_MEMBER_FILE,
              "%s: the members were not saved whole (%d bytes)" % (name, len(saved)))
        check(not temporary_files(folder), "%s: a temporary file is left" % name)
    return True


run_checks(*case_checks(STRANGE_FILES, run_strange_file),
           test_a_second_program_is_refused_while_the_first_saves,
           test_stale_temporary_files_are_removed,
           test_a_closed_input_ends_as_an_ended_one,
           *case_checks(BREAKS_DURING_SAVE, run_break_during_save))
