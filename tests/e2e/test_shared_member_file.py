"""Two club folders whose Clanovi.dat is a link to one shared member file, with the real program
and real signals: each folder keeps a journal of its own. A session killed in one folder leaves
its journal there; a start in the other neither applies nor sets it aside; the first folder's
next start saves its session's work."""

import os
import signal
import tempfile
import shutil

import menu_screens
from menu_screens import MAIN_MENU, MEMBERS_MENU
from tmux_session import TmuxSession
from videoklub_files import (SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder, check, film_file,
                             member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
JOURNAL = ".videoklub-journal"

# Renting the film on the shelf to card 11, back at the members menu.
RENTAL = ["2", "4", "11\r", "smeh do suza\r", "n\r", "x"]


def session(path, keys, menu, killed=False):
    """Runs the program in the folder, types the keys and waits for the menu; then kills it
    or ends the work with key 3. Returns the exit status and the screen's rows at the end."""
    with TmuxSession([PROGRAM], cwd=path) as tmux:
        tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
        for key in keys:
            tmux.send_literal(key)
        tmux.wait_until(menu_screens.is_shown(menu), "the menu after the keys")
        if killed:
            tmux.signal(signal.SIGKILL)
        else:
            if menu == MEMBERS_MENU:
                tmux.send_literal("8")
                tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            tmux.send_literal("3")
        return tmux.wait_exit()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def entries(path):
    return sorted(name for name in os.listdir(path) if not name.endswith(".lock"))


def rented_in_one_folder():
    """The files of one folder after the rental and key 3, and a start and key 3 again (the
    saves of the replay and of the session after it)."""
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        check(session(folder.path, RENTAL, MEMBERS_MENU) == 0, "the end of work failed")
        check(session(folder.path, [], MAIN_MENU) == 0, "the second end of work failed")
        return folder.read("Filmovi.dat"), folder.read("Clanovi.dat")


def test_each_folder_keeps_its_own_journal():
    rented_films, rented_members = rented_in_one_folder()
    top = tempfile.mkdtemp(prefix="videoklub-e2e-")
    try:
        shared, x, y = (os.path.join(top, name) for name in ("shared", "x", "y"))
        for path in (shared, x, y):
            os.mkdir(path)
        with open(os.path.join(shared, "Clanovi.dat"), "wb") as f:
            f.write(member_file(SAMPLE_MEMBERS))
        for path in (x, y):
            with open(os.path.join(path, "Filmovi.dat"), "wb") as f:
                f.write(film_file(SAMPLE_FILMS))
            os.symlink(os.path.join(shared, "Clanovi.dat"), os.path.join(path, "Clanovi.dat"))

        session(x, RENTAL, MEMBERS_MENU, killed=True)
        check(entries(x) == sorted(["Clanovi.dat", "Filmovi.dat", JOURNAL]),
              "x holds %s after the kill" % entries(x))
        check(entries(shared) == ["Clanovi.dat"], "the shared folder holds %s" % entries(shared))

        # The other folder's session, killed at its main menu, finds no journal of its own.
        session(y, [], MAIN_MENU, killed=True)
        check(read(os.path.join(x, JOURNAL))[:8] == b"VKJOURNL",
              "y's start took x's journal: x holds %s" % entries(x))
        check(not any("not-applied" in name for name in entries(x) + entries(y)),
              "a journal was set aside: x %s, y %s" % (entries(x), entries(y)))
        check(read(os.path.join(shared, "Clanovi.dat")) == member_file(SAMPLE_MEMBERS),
              "y's start changed the shared member file")

        # The first folder's next start saves its work; the other folder's journal of no
        # command waits in its folder.
        check(session(x, [], MAIN_MENU) == 0, "x's next start failed")
        check(read(os.path.join(x, "Filmovi.dat")) == rented_films,
              "x's film file lacks the rental")
        check(read(os.path.join(shared, "Clanovi.dat")) == rented_members,
              "the shared member file lacks the rental")
        check(read(os.path.join(y, "Filmovi.dat")) == film_file(SAMPLE_FILMS),
              "y's film file was changed")
        check(JOURNAL not in entries(x), "x's journal stayed after its work was saved")
        check(JOURNAL in entries(y), "y's journal was taken by x's start")
    finally:
        shutil.rmtree(top, ignore_errors=True)


run_checks(test_each_folder_keeps_its_own_journal)
