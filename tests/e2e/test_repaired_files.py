"""The operator's own hand on the data files, with the real program in tmux. A session killed
after a rental, then a byte-identical copy put over a data file (a copy then a rename, as a
copy back from a backup does): the next start finds the same bytes and saves the session's
work. A data file removed while the program runs: key 3 writes both files with the session's
work, the removed one anew with its permission bits, and the next start takes them as always."""

import os
import shutil
import signal
import stat

import menu_screens
from menu_screens import MAIN_MENU, MEMBERS_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, MEMBER_FILE, SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder,
                             beside_the_backups, case_checks, check, film_file, member_file,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
JOURNAL = ".videoklub-journal"

# Renting the film on the shelf to card 11, back at the members menu.
RENTAL = ["2", "4", "11\r", "smeh do suza\r", "n\r", "x"]


def session(folder, keys, menu, meanwhile=None, killed=False):
    """Runs the program on the folder, types the keys and waits for the menu; then does
    `meanwhile` to the folder, and kills the program or ends the work with key 3. Returns the
    exit status (None for a kill)."""
    with TmuxSession([PROGRAM], cwd=folder.path) as tmux:
        tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
        for key in keys:
            tmux.send_literal(key)
        tmux.wait_until(menu_screens.is_shown(menu), "the menu after the keys")
        if meanwhile is not None:
            meanwhile(folder)
        if killed:
            tmux.signal(signal.SIGKILL)
            tmux.wait_exit()
            return None
        if menu == MEMBERS_MENU:
            tmux.send_literal("8")
            tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
        tmux.send_literal("3")
        return tmux.wait_exit()


def data_files(folder):
    snapshot = folder.snapshot()
    return snapshot[FILM_FILE], snapshot[MEMBER_FILE]


def new_club():
    return WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS))


def ended_after_the_rental(started_again):
    with new_club() as folder:
        check(session(folder, RENTAL, MEMBERS_MENU) == 0, "the end of work failed")
        if started_again:
            check(session(folder, [], MAIN_MENU) == 0, "the second end of work failed")
        return data_files(folder)


# The files of a session that ended with key 3 after the rental, and of one more start after it
# (a load and a save turn the member list round).
ENDED = ended_after_the_rental(False)
ENDED_AND_STARTED = ended_after_the_rental(True)


def copied_back(name):
    def copy(folder):
        path = os.path.join(folder.path, name)
        shutil.copyfile(path, path + ".copy")
        os.rename(path + ".copy", path)
    return copy


def run_copied_back(what, name):
    with new_club() as folder:
        before = data_files(folder)
        session(folder, RENTAL, MEMBERS_MENU, killed=True)
        check(os.path.exists(os.path.join(folder.path, JOURNAL)), "%s: no journal" % what)
        inode = os.stat(os.path.join(folder.path, name)).st_ino
        copied_back(name)(folder)
        check(os.stat(os.path.join(folder.path, name)).st_ino != inode,
              "%s: the copy is the same file" % what)
        check(data_files(folder) == before, "%s: the files changed" % what)
        check(session(folder, [], MAIN_MENU) == 0, "%s: the next start failed" % what)
        check(data_files(folder) == ENDED_AND_STARTED,
              "%s: the session's work was not saved" % what)
        left = sorted(beside_the_backups(folder.snapshot()))
        check(left == [MEMBER_FILE, FILM_FILE], "%s: the folder holds %s" % (what, left))


def run_removed(what, name):
    with new_club() as folder:
        path = os.path.join(folder.path, name)
        os.chmod(path, 0o640)
        status = session(folder, RENTAL, MEMBERS_MENU, lambda folder: os.remove(path))
        check(status == 0, "%s: key 3 ended with %s" % (what, status))
        check(data_files(folder) == ENDED, "%s: the files do not hold the session's work" % what)
        mode = stat.S_IMODE(os.stat(path).st_mode)
        check(mode == 0o640, "%s: the file made anew has mode %o" % (what, mode))
        left = sorted(beside_the_backups(folder.snapshot()))
        check(left == [MEMBER_FILE, FILM_FILE], "%s: the folder holds %s" % (what, left))
        check(session(folder, [], MAIN_MENU) == 0, "%s: the next start failed" % what)
        check(data_files(folder) == ENDED_AND_STARTED, "%s: the next start changed" % what)


COPIED_BACK = [
    ("a copy of the film file put back after a kill", FILM_FILE),
    ("a copy of the member file put back after a kill", MEMBER_FILE),
]
REMOVED = [
    ("the film file removed before key 3", FILM_FILE),
    ("the member file removed before key 3", MEMBER_FILE),
]

run_checks(*case_checks(COPIED_BACK, run_copied_back), *case_checks(REMOVED, run_removed))
