"""The session journal with the real program and real signals: a rental, then SIGKILL, SIGHUP
or SIGTERM while the members menu stands. The journal stays beside the data files, which are
untouched; the next start and key 3 leave both files byte for byte as a session that ended with
key 3 right after the rental and was started once more. Ctrl-C, the break, leaves nothing of the
session: no journal, the files as they were. A session killed before any changing command leaves
nothing to finish: the next start removes its journal, and both files and the backups stay as
they were. After SIGTERM and after the break, one line below the screen says what became of the
session's work, and the start that saves an earlier session's work says so below the farewell."""

import datetime
import os
import signal
import subprocess

import menu_screens
from menu_screens import MAIN_MENU, MEMBERS_MENU
from tmux_session import TmuxSession
from videoklub_files import (SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder, beside_the_backups,
                             case_checks, check, film_file, member_file, program_from_arguments,
                             run_checks)

PROGRAM = program_from_arguments()
JOURNAL = ".videoklub-journal"

# Renting the film on the shelf to card 11, back at the members menu.
RENTAL = ["2", "4", "11\r", "smeh do suza\r", "n\r", "x"]


def session(folder, keys, menu, stop=None, killed=False, screen=None):
    """Runs the program on the folder, types the keys and waits for the menu after each group;
    then stops it (a function of the session) or ends the work with key 3 from the members
    menu. Returns the exit status; the last screen's rows go into the list `screen`."""
    with TmuxSession([PROGRAM], cwd=folder.path) as tmux:
        tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
        for key in keys:
            tmux.send_literal(key)
        tmux.wait_until(menu_screens.is_shown(menu), "the menu after the keys")
        if stop is None:
            if menu == MEMBERS_MENU:
                tmux.send_literal("8")
                tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            tmux.send_literal("3")
        else:
            stop(tmux)
        status = tmux.wait_exit()
        if screen is not None:
            screen.extend(tmux.lines())
        if not killed:  # SIGKILL leaves the program no moment to give them back
            before, after = tmux.stty()
            check(before == after, "terminal modes not given back")
        return status


def data_files(folder):
    snapshot = folder.snapshot()
    return snapshot["Filmovi.dat"], snapshot["Clanovi.dat"]


def ended_and_started_again():
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        check(session(folder, RENTAL, MEMBERS_MENU) == 0, "the end of work failed")
        check(session(folder, [], MAIN_MENU) == 0, "the second end of work failed")
        return data_files(folder)


EXPECTED = ended_and_started_again()


def send(number):
    return lambda tmux: tmux.signal(number)


# (name, how the session is stopped, its exit status: None for killed by the signal)
CASES = [
    ("SIGKILL", send(signal.SIGKILL), None),
    ("SIGHUP", send(signal.SIGHUP), 255),
    ("SIGTERM", send(signal.SIGTERM), 255),
]


def run_case(name, stop, wanted_status):
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = data_files(folder)
        status = session(folder, RENTAL, MEMBERS_MENU, stop, killed=wanted_status is None)
        if wanted_status is not None:
            check(status == wanted_status, "%s: exit status %d, wanted %d"
                  % (name, status, wanted_status))
        check(os.path.exists(os.path.join(folder.path, JOURNAL)),
              "%s: no journal beside the data files" % name)
        check(data_files(folder) == before, "%s: the data files were changed" % name)
        check(session(folder, [], MAIN_MENU) == 0, "%s: the next start failed" % name)
        check(data_files(folder) == EXPECTED,
              "%s: the files differ from those of an end of work after the rental" % name)
        left = sorted(beside_the_backups(folder.snapshot()))
        check(left == ["Clanovi.dat", "Filmovi.dat"], "%s: the folder holds %s" % (name, left))


def test_the_break_keeps_nothing():
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = folder.snapshot()
        status = session(folder, RENTAL, MEMBERS_MENU, lambda tmux: tmux.send_keys("C-c"))
        check(status == 255, "exit status %d after Ctrl-C, wanted 255" % status)
        check(folder.snapshot() == before, "the break left %s" % sorted(folder.snapshot()))


def test_a_killed_session_of_no_command_leaves_everything_as_it_was():
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = data_files(folder)
        session(folder, [], MAIN_MENU, send(signal.SIGKILL), killed=True)
        check(os.path.exists(os.path.join(folder.path, JOURNAL)), "no journal after the kill")
        # The next start finds the journal of nothing, removes it and starts its own; killed
        # too, it leaves the same.
        session(folder, [], MAIN_MENU, send(signal.SIGKILL), killed=True)
        check(data_files(folder) == before, "the data files were changed")
        left = sorted(name for name in folder.snapshot() if not name.endswith(".lock"))
        check(left == sorted(["Clanovi.dat", "Filmovi.dat", JOURNAL]),
              "the folder holds %s, wanted the data files and one journal" % left)


def words(rows):
    """The text of screen rows as one line with single blanks (a wrapped line breaks anywhere)."""
    return " ".join("".join(rows).split())


def test_the_lines_after_sigterm_the_break_and_the_next_start():
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        journal = os.path.join(folder.path, JOURNAL)
        screen = []
        session(folder, RENTAL, MEMBERS_MENU, send(signal.SIGTERM), screen=screen)
        wanted = ("videoklub: the work ended without the end of work; the session's 1 finished "
                  "command is kept in the journal %s, and the next start saves it in the data "
                  "files" % journal)
        # Below the menu, which the lines move up where they do not fit under it.
        check(words(screen).endswith("═╝ " + wanted),
              "after SIGTERM:\n%s\nwanted\n%s"
              % ("\n".join(screen), wanted))
        check("^C" not in "".join(screen), "\"^C\" after SIGTERM:\n%s" % "\n".join(screen))

        screen = []
        check(session(folder, [], MAIN_MENU, screen=screen) == 0, "the next start failed")
        wanted = ("videoklub: an earlier session ended before its work was saved; its 1 finished "
                  "command was saved in %s/Filmovi.dat and %s/Clanovi.dat"
                  % (folder.path, folder.path))
        check(screen[0].startswith("*****") and words(screen[1:]) == wanted,
              "below the farewell line:\n%s\nwanted\n%s" % ("\n".join(screen), wanted))

        # A film returned, then the break.
        screen = []
        returned = ["2", "5", "11\r", "y", "x"]
        session(folder, returned, MEMBERS_MENU, lambda tmux: tmux.send_keys("C-c"),
                screen=screen)
        wanted = ("videoklub: the break ended the work without saving: the session's 1 finished "
                  "command is not saved, and the data files are as it found them")
        check(words(screen).endswith("╝ ^C " + wanted),
              "after the break:\n%s\nwanted \"^C\" and\n%s" % ("\n".join(screen), wanted))


def test_the_hint_for_a_missing_file_keeps_a_waiting_journal():
    """A film file moved away after a kill: the start stops with 2, and its hint advises only
    the club's own file back (no empty file, which would have the journal set aside), names the
    waiting journal and today's first backup (the first end of work wrote the film file's bytes
    as they were, so its backup holds them). Put back, the file takes the session's work."""
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        check(session(folder, [], MAIN_MENU) == 0, "the first end of work failed")
        session(folder, RENTAL, MEMBERS_MENU, send(signal.SIGKILL), killed=True)
        films = os.path.join(folder.path, "Filmovi.dat")
        os.rename(films, films + ".away")
        result = subprocess.run([PROGRAM], cwd=folder.path, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        check(result.returncode == 2, "exit status %d, wanted 2" % result.returncode)
        backup = os.path.join(folder.path, "Kopije", datetime.date.today().isoformat(),
                              "Filmovi.dat")
        wanted = ("videoklub: there is no Filmovi.dat in %s, the folder videoklub was started "
                  "in; put the club's Filmovi.dat back; the journal %s/%s waits with 1 finished "
                  "command that is not in the data files: the next start applies it only when "
                  "both data files hold the very bytes its session started on, and any other "
                  "file has it set aside, its work not saved; today's first backup %s holds "
                  "the very bytes of Filmovi.dat it was written on\n"
                  % (folder.path, folder.path, JOURNAL, backup))
        check(result.stderr.decode() == wanted, "standard error\n%r\nwanted\n%r"
              % (result.stderr.decode(), wanted))
        os.rename(films + ".away", films)
        screen = []
        check(session(folder, [], MAIN_MENU, screen=screen) == 0, "the start after failed")
        check("its 1 finished command was saved" in words(screen[1:]),
              "no word of the saved work:\n%s" % "\n".join(screen))


run_checks(*case_checks(CASES, run_case), test_the_break_keeps_nothing,
           test_the_hint_for_a_missing_file_keeps_a_waiting_journal,
           test_a_killed_session_of_no_command_leaves_everything_as_it_was,
           test_the_lines_after_sigterm_the_break_and_the_next_start)
