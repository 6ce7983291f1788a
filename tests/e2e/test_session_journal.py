"""The session journal with the real program and real signals: a rental, then SIGKILL, SIGHUP
or SIGTERM while the members menu stands. The journal stays beside the data files, which are
untouched; the next start and key 3 leave both files byte for byte as a session that ended with
key 3 right after the rental and was started once more. Ctrl-C, the break, leaves nothing of the
session: no journal, the files as they were."""

import os
import signal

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


def session(folder, keys, menu, stop=None, killed=False):
    """Runs the program on the folder, types the keys and waits for the menu after each group;
    then stops it (a function of the session) or ends the work with key 3 from the members
    menu. Returns the exit status."""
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


run_checks(*case_checks(CASES, run_case), test_the_break_keeps_nothing)
