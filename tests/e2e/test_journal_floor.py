"""The journal's room on a real full disk: the data folder on a small tmpfs mounted for the test
(as the super-user; skipped otherwise, or where the mount is refused, and always unmounted at
the end).

- The disk fills right after the start, before the first command, or in the middle of the
  session: every command still goes into the journal, in the room it took at the start. Killed
  (SIGKILL) after six enrolments and a rental, the session's work is all saved by the next
  start once the filler has gone, byte for byte as on an ordinary disk.
- A journal waits and the disk is full at the start: the room the journal took is enough for
  the start's save of the recovered work. A journal that holds no room (a copy of it put in its
  place): the start's save is refused, yet the main menu comes with that work; once the filler
  has gone, key 3 saves it.
Each case runs RUNS times."""

import os
import signal

import menu_screens
from menu_screens import MAIN_MENU
from small_disk import SmallDisk, skip_unless_mountable
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, JOURNAL, MEMBER_FILE, SAMPLE_FILMS, SAMPLE_MEMBERS,
                             WorkFolder, check, film_file, member_file, program_from_arguments,
                             run_checks)

PROGRAM = program_from_arguments()
FILMS = film_file(SAMPLE_FILMS)
MEMBERS = member_file(SAMPLE_MEMBERS)
DISK = 2 * 1024 * 1024
RUNS = 3

# Six enrolments from the members menu and a rental, in three parts, each back at the main
# menu: the disk fills before the first part or after the first.
PARTS = ["2" + "".join("1Clan Broj %d\r%d\rx" % (n, 60 + n) for n in range(3)) + "8",
         "2" + "".join("1Clan Broj %d\r%d\rx" % (n, 60 + n) for n in range(3, 6)) + "8",
         "2411\rsmeh do suza\rn\rx8"]




def run(folder, parts, fill_after=None, disk=None, end=None):
    """Starts the program, types the parts (filling the disk after part `fill_after`, -1 before
    the first), then kills it, or ends the work with key 3 when `end` is set. Returns the exit
    status (None for the kill) and the last screen."""
    with TmuxSession([PROGRAM], cwd=folder) as tmux:
        tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
        tmux.wait_idle()
        if fill_after == -1:
            disk.fill_up()
        for k, part in enumerate(parts):
            tmux.type_all(part)
            tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu after part %d" % k)
            tmux.wait_idle()
            if fill_after == k:
                disk.fill_up()
        if end is None:
            tmux.signal(signal.SIGKILL)
            tmux.wait_exit()
            return None, tmux.lines()
        tmux.send_literal("3")
        return tmux.wait_exit(), tmux.lines()


def on_an_ordinary_disk():
    """The files after the work and key 3, and after one more start and key 3."""
    with WorkFolder(FILMS, MEMBERS) as folder:
        status, _ = run(folder.path, PARTS, end=True)
        check(status == 0, "the end of work on an ordinary disk: status %s" % status)
        once = folder.read(FILM_FILE), folder.read(MEMBER_FILE)
        run(folder.path, [], end=True)
        return once, (folder.read(FILM_FILE), folder.read(MEMBER_FILE))


# A start that saves the recovered work loads the files again, as every start does (which
# turns the register round); a start that could not save it goes on with the work as the
# killed session held it, so its key 3 saves what that session's key 3 would have saved.
ENDED_ONCE, EXPECTED = on_an_ordinary_disk()


def test_a_disk_that_fills_loses_no_finished_command():
    for fill_after, when in [(-1, "before the first command"), (0, "in the middle")]:
        for attempt in range(RUNS):
            with SmallDisk(DISK, "videoklub-e2e-floor-") as disk:
                disk.write(FILM_FILE, FILMS)
                disk.write(MEMBER_FILE, MEMBERS)
                status, screen = run(disk.path, PARTS, fill_after, disk)
                check(disk.read(FILM_FILE) == FILMS and disk.read(MEMBER_FILE) == MEMBERS,
                      "%s, run %d: the kill changed a data file" % (when, attempt))
                disk.free_filler()
                status, screen = run(disk.path, [], end=True)
                check(status == 0, "%s, run %d: the next start: status %s\n%s"
                      % (when, attempt, status, "\n".join(screen)))
                check((disk.read(FILM_FILE), disk.read(MEMBER_FILE)) == EXPECTED,
                      "%s, run %d: the files differ from an ordinary disk's" % (when, attempt))
                check(not os.path.exists(os.path.join(disk.path, JOURNAL)),
                      "%s, run %d: a journal is left" % (when, attempt))


def test_a_journal_waiting_and_a_full_disk_are_saved_in_the_journals_room():
    for attempt in range(RUNS):
        with SmallDisk(DISK, "videoklub-e2e-floor-") as disk:
            disk.write(FILM_FILE, FILMS)
            disk.write(MEMBER_FILE, MEMBERS)
            run(disk.path, PARTS)
            disk.fill_up()
            status, screen = run(disk.path, [], end=True)
            check(status == 0, "run %d: the start on the full disk: status %s\n%s"
                  % (attempt, status, "\n".join(screen)))
            check((disk.read(FILM_FILE), disk.read(MEMBER_FILE)) == EXPECTED,
                  "run %d: the start did not save the recovered work" % attempt)


def test_a_journal_waiting_and_a_full_disk_still_show_the_menu():
    for attempt in range(RUNS):
        with SmallDisk(DISK, "videoklub-e2e-floor-") as disk:
            disk.write(FILM_FILE, FILMS)
            disk.write(MEMBER_FILE, MEMBERS)
            run(disk.path, PARTS)
            check(os.path.exists(os.path.join(disk.path, JOURNAL)), "no journal after the kill")
            # A copy of the journal holds none of the room its session took.
            journal = os.path.join(disk.path, JOURNAL)
            with open(journal, "rb") as f:
                kept = f.read()
            os.unlink(journal)
            with open(journal, "wb") as f:
                f.write(kept)
            disk.fill_up()
            with TmuxSession([PROGRAM], cwd=disk.path) as tmux:
                tmux.wait_until(menu_screens.is_shown(MAIN_MENU),
                                "the main menu with the recovered work (run %d)" % attempt)
                tmux.wait_idle()
                check(disk.read(FILM_FILE) == FILMS and disk.read(MEMBER_FILE) == MEMBERS,
                      "run %d: the refused save changed a data file" % attempt)
                disk.free_filler()
                tmux.send_literal("3")
                status = tmux.wait_exit()
                check(status == 0, "run %d: key 3 after room was freed: status %d\n%s"
                      % (attempt, status, tmux.text()))
            check((disk.read(FILM_FILE), disk.read(MEMBER_FILE)) == ENDED_ONCE,
                  "run %d: key 3 did not save the recovered work" % attempt)
            check(not os.path.exists(os.path.join(disk.path, JOURNAL)),
                  "run %d: a journal is left" % attempt)


skip_unless_mountable(DISK, "videoklub-e2e-floor-")
run_checks(test_a_disk_that_fills_loses_no_finished_command,
           test_a_journal_waiting_and_a_full_disk_are_saved_in_the_journals_room,
           test_a_journal_waiting_and_a_full_disk_still_show_the_menu)
