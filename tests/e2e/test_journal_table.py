"""Every kind of changing command with the real program and real signals, on the demo club: add,
delete and change a film; enrol and delete a member; rent, return, change a member. Each is
ended by SIGKILL, SIGHUP and SIGTERM once its menu stands again, and by SIGKILL in its middle.
The files are untouched and the journal stands beside them; the next start, ended at once with
key 3, leaves both files byte for byte as a session that ended with key 3 right after the same
command (after the command before it, for the kill in the middle) and was started once more
and ended at once with key 3. A kill in the middle of a session's first changing command leaves
nothing to finish: that next start leaves the files as one end of work at once leaves them.

One tmux server serves a row: its sessions run one after another in the same pane. The keys of
a command go to the program in one burst, and a session is stopped only once the program has
read every byte of them and sleeps waiting for the next key (so the burst has been worked
through), with the menu on the screen where the command's end is wanted."""

import os
import signal
import subprocess
import tempfile

import menu_screens
from menu_screens import FILMS_MENU, MAIN_MENU, MEMBERS_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, JOURNAL, MEMBER_FILE, WorkFolder, beside_the_backups,
                             case_checks, check, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
TOOL = os.path.join(os.path.dirname(PROGRAM), "videoklub_make_demo_club")


def demo_club():
    """The demo club's two files, as the demo-club tool writes them."""
    with tempfile.TemporaryDirectory(prefix="videoklub-e2e-demo-") as scratch:
        folder = os.path.join(scratch, "club")
        subprocess.run([TOOL, folder], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, FILM_FILE), "rb") as f:
            films = f.read()
        with open(os.path.join(folder, MEMBER_FILE), "rb") as f:
            members = f.read()
    return films, members


DEMO = demo_club()

# On the demo club slot 1 holds a rented film and slot 2 one on the shelf; the head of the list
# (card 104) owes nothing, card 101 holds three cassettes.
ADD_FILM = "11k-9\rnovi film\rMika Mikic\rd\rx"

# (name, keys from the main menu to the command's menu standing again, the menu, the keys of a
# finished command before it, the keys of a kill in the middle of the command)
COMMANDS = [
    ("add a film", ADD_FILM, FILMS_MENU, "", "11k-9\rnovi"),
    ("delete a film", ADD_FILM + "2xy", FILMS_MENU, ADD_FILM, ADD_FILM + "2"),
    ("change a film", "162\rxn-9\rnovi naslov\rNeko\rt\ry", FILMS_MENU, "", "162\rxn-9\r"),
    ("enrol a member", "21Novi Clan\r55\rx", MEMBERS_MENU, "", "21Novi"),
    ("delete a member", "22xx", MEMBERS_MENU, "", "22"),
    ("rent", "24102\rrobot iz zemuna\rn\rx", MEMBERS_MENU, "", "24102\rrobot iz zemuna\r"),
    ("return", "25101\rxy", MEMBERS_MENU, "", "25101\r"),
    ("change a member", "271\rxNovo Ime\rrobot iz zemuna\rn\rx", MEMBERS_MENU, "",
     "271\rxNovo Ime\r"),
]

# The keys that lead from a menu back to the main menu.
BACK = {FILMS_MENU[0]: "7", MEMBERS_MENU[0]: "8"}


def data_files(folder):
    snapshot = folder.snapshot()
    return snapshot[FILM_FILE], snapshot[MEMBER_FILE]


class Desk:
    """The sessions of one row, one after another in one tmux server."""

    def __init__(self):
        self.tmux = None

    def close(self):
        if self.tmux is not None:
            self.tmux.close()

    def start(self, folder):
        """Starts the program on the folder and waits for the main menu and for the program
        to wait for a key."""
        if self.tmux is None:
            self.tmux = TmuxSession([PROGRAM], cwd=folder.path)
            self.tmux.start()
        else:
            self.tmux.run_again(cwd=folder.path)
        self.tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
        self.tmux.wait_idle()

    def type(self, keys, menu=None):
        """Types the keys in one burst and waits until the program has read all of them and
        waits for the next key, with the menu on the screen when one is given."""
        self.tmux.type_all(keys)
        if menu is not None:
            self.tmux.wait_until(menu_screens.is_shown(menu), "the menu after the keys")

    def end_of_work_at_once(self, folder):
        """A start ended at once with key 3; its exit status must be 0."""
        self.start(folder)
        self.tmux.send_literal("3")
        check(self.tmux.wait_exit() == 0, "the end of work at once failed")

    def ended_once(self, keys):
        """The files of a session on the demo club that typed the keys (ending at the main
        menu) and ended with key 3."""
        with WorkFolder(*DEMO) as folder:
            self.start(folder)
            self.tmux.send_literal(keys + "3")
            check(self.tmux.wait_exit() == 0, "the end of work after %r failed" % keys)
            return data_files(folder)

    def ended_and_started_again(self, keys):
        """The files of a session on the demo club that typed the keys (ending at the main
        menu) and ended with key 3, then was started again and ended at once with key 3."""
        with WorkFolder(*DEMO) as folder:
            self.start(folder)
            self.tmux.send_literal(keys + "3")
            check(self.tmux.wait_exit() == 0, "the end of work after %r failed" % keys)
            self.end_of_work_at_once(folder)
            return data_files(folder)


# (name, signal, its exit status: None for a kill)
SIGNALS = [
    ("SIGKILL", signal.SIGKILL, None),
    ("SIGHUP", signal.SIGHUP, 255),
    ("SIGTERM", signal.SIGTERM, 255),
]


def stopped_and_finished(desk, keys, menu, number, wanted_status, what):
    """A session on the demo club that types the keys and is stopped by the signal (with the
    menu standing, when one is given); then the next start, ended at once. Returns the files."""
    with WorkFolder(*DEMO) as folder:
        desk.start(folder)
        desk.type(keys, menu)
        desk.tmux.signal(number)
        status = desk.tmux.wait_exit()
        if wanted_status is not None:
            check(status == wanted_status, "%s: exit status %d, wanted %d"
                  % (what, status, wanted_status))
            before, after = desk.tmux.stty()
            check(before == after, "%s: terminal modes not given back" % what)
        check(data_files(folder) == DEMO, "%s: the data files were changed" % what)
        if menu is not None:
            check(os.path.exists(os.path.join(folder.path, JOURNAL)),
                  "%s: no journal beside the data files" % what)
        desk.end_of_work_at_once(folder)
        left = sorted(beside_the_backups(folder.snapshot()))
        check(left == [MEMBER_FILE, FILM_FILE], "%s: the folder holds %s" % (what, left))
        return data_files(folder)


def run_row(name, keys, menu, before, part):
    desk = Desk()
    try:
        back = BACK[menu[0]]
        # With no command finished before it, the kill in the middle leaves nothing to finish.
        previous = (desk.ended_and_started_again(before + back) if before
                    else desk.ended_once(""))
        ended = desk.ended_and_started_again(keys + back)
        check(ended != previous, "%s: the command changed nothing" % name)
        for signal_name, number, status in SIGNALS:
            what = "%s, %s" % (name, signal_name)
            files = stopped_and_finished(desk, keys, menu, number, status, what)
            check(files == ended, "%s: the files differ from those of an end of work right "
                  "after the command" % what)
        what = "%s, killed in its middle" % name
        files = stopped_and_finished(desk, part, None, signal.SIGKILL, None, what)
        check(files == previous, "%s: the files differ from those of an end of work right "
              "after the command before" % what)
    finally:
        desk.close()


run_checks(*case_checks(COMMANDS, run_row))
