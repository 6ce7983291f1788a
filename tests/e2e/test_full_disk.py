"""A real full disk: the data folder on a small tmpfs mounted for the test (as the super-user;
skipped otherwise, or where the mount is refused, and always unmounted at the end).

- The member file's save does not fit: a register that a save would fit, then members enrolled
  and a film rented, while a filler file takes the rest of the disk, until the new member file
  has no room beside the session's journal. Key 3 is refused ("Runtime error 101 ...", status
  101) before either file is touched. Then the filler goes: the next start finishes the save
  from the journal, and both files are whole and in step, byte for byte as a session on an
  ordinary disk leaves them, the rented film held by its member.
- The disk fills during the session: the journal's entries still fit in the room it took at
  the start, so nothing is said, and once the filler has gone key 3 saves the session's work."""

import os
import re
import shutil
import tempfile

import menu_screens
from menu_screens import MAIN_MENU, MEMBERS_MENU
from small_disk import SmallDisk, free_bytes, skip_unless_mountable
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, JOURNAL, MEMBER_FILE, MEMBER_RECORD_SIZE, SAMPLE_FILMS,
                             SAMPLE_MEMBERS, WorkFolder, check,
                             film_file, films_in, member_file, members_in,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
REPORT = re.compile(r"Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\.")
FILMS = film_file(SAMPLE_FILMS)
MEMBERS = member_file(SAMPLE_MEMBERS)
PAGE = os.sysconf("SC_PAGE_SIZE")
DISK = 256 * 1024

# Six members enrolled from the members menu, then the film on the shelf rented to card 11.
ENROLMENTS = "".join("1Clan Broj %d\r%d\rx" % (n, 60 + n) for n in range(6))
RENTAL = "411\rsmeh do suza\rn\rx"
WORK = "2" + ENROLMENTS + RENTAL + "8"


def pages(size):
    return -(-size // PAGE)


def work_and_end(folder, work, end_status, prefix=""):
    """A session that does the work (ending at the main menu) and key 3. Returns the screen."""
    with TmuxSession([PROGRAM], cwd=folder, prefix=prefix) as tmux:
        tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
        tmux.type_all(work)
        tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu after the work")
        tmux.send_literal("3")
        status = tmux.wait_exit()
        check(status == end_status, "exit status %d, wanted %d:\n%s"
              % (status, end_status, tmux.text()))
        return tmux.lines()


def on_an_ordinary_disk():
    with WorkFolder(FILMS, MEMBERS) as folder:
        work_and_end(folder.path, WORK, 0)
        work_and_end(folder.path, "", 0)
        return folder.read(FILM_FILE), folder.read(MEMBER_FILE)


def test_the_member_file_save_does_not_fit():
    expected = on_an_ordinary_disk()
    with SmallDisk(DISK, "videoklub-e2e-disk-") as disk:
        disk.write(FILM_FILE, FILMS)
        disk.write(MEMBER_FILE, MEMBERS)
        # Room for the journal of the work and for a save of the register as it was, but not
        # for the grown member file beside the new film file.
        new_members = (len(SAMPLE_MEMBERS) + 6) * MEMBER_RECORD_SIZE
        disk.fill(leave=PAGE * (pages(len(FILMS)) + pages(len(MEMBERS)) + 8))
        with TmuxSession([PROGRAM], cwd=disk.path) as tmux:
            tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            tmux.type_all(WORK)
            tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu after the work")
            room = free_bytes(disk.path)
            check(pages(len(FILMS)) * PAGE <= room < (pages(len(FILMS)) + pages(new_members))
                  * PAGE, "the disk leaves %d bytes: not the member file's save alone that "
                  "does not fit" % room)
            tmux.send_literal("3")
            status = tmux.wait_exit()
            shown = tmux.text()
            check(status == 101, "exit status %d, wanted 101:\n%s" % (status, shown))
            check(REPORT.search(shown), "no report on the screen:\n%s" % shown)
        check(disk.read(FILM_FILE) == FILMS and disk.read(MEMBER_FILE) == MEMBERS,
              "the refused save touched a data file")
        check(disk.names() == sorted([MEMBER_FILE, FILM_FILE, JOURNAL, "filler"]),
              "after the refusal the disk holds %s" % disk.names())

        disk.free_filler()
        work_and_end(disk.path, "", 0)
        check(disk.names() == [MEMBER_FILE, FILM_FILE],
              "after the next start the disk holds %s" % disk.names())
        films, members = disk.read(FILM_FILE), disk.read(MEMBER_FILE)
        check(len(films) == len(FILMS) and len(members) == new_members,
              "the files are %d and %d bytes, wanted %d and %d"
              % (len(films), len(members), len(FILMS), new_members))
        rented = [film for film in films_in(films) if film[0] == "SMEH DO SUZA"]
        check(rented and rented[0][3] == "Z", "the rented film is %s" % rented)
        holders = [m for m in members_in(members) if "SMEH DO SUZA" in m[2]]
        check([m[1] for m in holders] == [11], "the rented film is held by %s" % holders)
        check((films, members) == expected,
              "the files differ from those a session on an ordinary disk leaves")


def test_the_journal_does_not_fit():
    with SmallDisk(DISK, "videoklub-e2e-disk-") as disk:
        disk.write(FILM_FILE, FILMS)
        disk.write(MEMBER_FILE, MEMBERS)
        scratch = tempfile.mkdtemp(prefix="videoklub-e2e-stderr-")
        errors = os.path.join(scratch, "stderr")
        try:
            with TmuxSession([PROGRAM], cwd=disk.path, prefix="exec 2>%s;" % errors) as tmux:
                tmux.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
                tmux.wait_idle()
                disk.fill()
                # Two members: more than the room left in the journal's last page.
                tmux.type_all("2" + "".join("1Pun Disk %d\r%d\rx" % (n, 80 + n)
                                            for n in range(2)))
                tmux.wait_until(menu_screens.is_shown(MEMBERS_MENU), "the members menu")
                disk.free_filler()
                tmux.send_literal("83")
                status = tmux.wait_exit()
                check(status == 0, "exit status %d, wanted 0:\n%s" % (status, tmux.text()))
            with open(errors) as f:
                lines = f.read().splitlines()
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        # The journal took its room at the start: the full disk stopped none of its entries.
        check(lines == [], "standard error holds %s" % lines)
        check(disk.names() == [MEMBER_FILE, FILM_FILE], "the disk holds %s" % disk.names())
        names = [m[0] for m in members_in(disk.read(MEMBER_FILE))]
        check("Pun Disk 0" in names and "Pun Disk 1" in names and len(names) == 5,
              "the member file holds %s" % names)


skip_unless_mountable(DISK, "videoklub-e2e-disk-")
run_checks(test_the_member_file_save_does_not_fit, test_the_journal_does_not_fit)
