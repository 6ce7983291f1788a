"""The hint after a stop's report line: for each stop the program explains (a missing data
file, one that is no ordinary file or may not be opened, one another copy holds, one cut
short, a save the file size limit refused), the report line on standard output exactly as it
always was, the exit status that goes with it, and one line on standard error that says what
is wrong and what to do, naming the file and the folder."""

import os
import resource
import subprocess

import menu_screens
from menu_screens import MAIN_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, FILM_RECORD_SIZE, MEMBER_FILE, MEMBER_RECORD_SIZE,
                             SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder, as_ordinary_user,
                             case_checks, check, film_file, member_file, program_from_arguments,
                             run_checks)

PROGRAM = program_from_arguments()
# The demo-club tool beside the program, as the hints name it for a reader who runs the program
# from its build folder (not on PATH).
TOOL = os.path.join(os.path.dirname(os.path.realpath(PROGRAM)), "videoklub_make_demo_club")

FILMS = film_file(SAMPLE_FILMS)
# Four members: 10360 bytes, just more than the film file's 10200, so that a file size limit
# of ten 1024-byte blocks lets the films be saved and refuses the members.
MEMBERS = member_file([("Clan %d" % n, 20 + n, (), (0, 0, 0), "D") for n in range(4)])
assert len(FILMS) < 10 * 1024 < len(MEMBERS)

MISSING = ("videoklub: there is no {file} in {folder}, the folder videoklub was started in; "
           "a club needs both data files: put the club's {file} back, or start {empty} with: "
           "touch {file}")
NOT_ORDINARY = ("videoklub: {file} in {folder} is not an ordinary file (it is a folder, a "
                "named pipe or a device); the data files must be ordinary files: move it away "
                "and put the club's {file} in its place")
CUT_SHORT = ("videoklub: {file} in {folder} is cut short: it ends inside record {record}, so it "
             "is not a whole data file; nothing was changed: put back a whole copy of {file} "
             "(from a backup) and start again")
REFUSED = ("videoklub: the disk or the file size limit refused the save of {file} in {folder}; "
           "{file} still holds what it held before this save, and {other}; the session had "
           "changed nothing, so nothing of its work is lost: make room on the disk or raise the "
           "file size limit (ulimit -f) and start again")


def fifo(path):
    os.mkfifo(path)


def read_only(path):
    os.chmod(path, 0o444)
    os.chmod(os.path.dirname(path), 0o755)


# (name, Filmovi.dat, Clanovi.dat (None: missing; a function: made by it in place), keys typed
# ahead (None: no input), the file size limit in bytes, the program's user, exit status,
# report line, hint with {folder} for the data folder)
CASES = [
    ("both data files missing", None, None, None, None, False, 2,
     "Runtime error 002 at 0001:0010.",
     "videoklub: there is no Filmovi.dat in {folder}, the folder videoklub was started in; "
     "start videoklub in a club's data folder, or make a club here: {tool} "
     "{folder} for a demo club, or touch Filmovi.dat Clanovi.dat for an empty one"),
    ("the film file missing beside the member file", None, MEMBERS, None, None, False, 2,
     "Runtime error 002 at 0001:0010.",
     MISSING.format(file=FILM_FILE, folder="{folder}", empty="an empty catalogue")),
    ("the member file missing", FILMS, None, None, None, False, 2,
     "Runtime error 002 at 0002:0010.",
     MISSING.format(file=MEMBER_FILE, folder="{folder}", empty="an empty member register")),
    ("the film file a FIFO", fifo, MEMBERS, None, None, False, 5,
     "Runtime error 005 at 0001:0010.",
     NOT_ORDINARY.format(file=FILM_FILE, folder="{folder}")),
    ("the member file a folder", FILMS, os.mkdir, None, None, False, 5,
     "Runtime error 005 at 0002:0010.",
     NOT_ORDINARY.format(file=MEMBER_FILE, folder="{folder}")),
    ("the member file read-only to the program's user", FILMS, MEMBERS, None, None, True, 5,
     "Runtime error 005 at 0002:0010.",
     "videoklub: Clanovi.dat in {folder} cannot be opened for reading and writing (the system "
     "says: Permission denied); give the user who runs videoklub read and write permission on "
     "both data files and on their folder"),
    ("the film file cut inside its third record", FILMS[:2 * FILM_RECORD_SIZE + 17], MEMBERS,
     None, None, False, 100, "Runtime error 100 at 0001:0040.",
     CUT_SHORT.format(file=FILM_FILE, folder="{folder}", record=3)),
    ("the member file cut inside its second record", FILMS,
     MEMBERS[:MEMBER_RECORD_SIZE + 1000], None, None, False, 100,
     "Runtime error 100 at 0002:0040.",
     CUT_SHORT.format(file=MEMBER_FILE, folder="{folder}", record=2)),
    ("the film save refused by the file size limit", FILMS, MEMBERS, b"3", 5 * 1024, False, 101,
     "Runtime error 101 at 0001:0020.",
     REFUSED.format(file=FILM_FILE, folder="{folder}", other="Clanovi.dat was not written")),
    ("the member save refused by the file size limit", FILMS, MEMBERS, b"3", 10 * 1024, False,
     101, "Runtime error 101 at 0002:0020.",
     REFUSED.format(file=MEMBER_FILE, folder="{folder}",
                    other="Filmovi.dat was not written")),
]


def limited(size):
    """The file size limit for the program. SIGXFSZ is back at its default action in the
    program (subprocess restores it), so the program has to ignore it itself for the write
    to fail rather than kill it."""
    def apply():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply if size is not None else None


def place(folder, name, contents):
    path = os.path.join(folder.path, name)
    if callable(contents):
        contents(path)
    elif contents is not None:
        folder.write(name, contents)


def run_case(name, films, members, keys, size_limit, other_user, status, report, hint):
    with WorkFolder(None, None) as folder:
        place(folder, FILM_FILE, films)
        place(folder, MEMBER_FILE, members)
        command = [PROGRAM]
        if other_user:
            # The film file the program's user (nobody, when the test runs as root) may write,
            # the member file not.
            os.chmod(os.path.join(folder.path, FILM_FILE), 0o666)
            read_only(os.path.join(folder.path, MEMBER_FILE))
            command = as_ordinary_user(command)
        result = subprocess.run(command, cwd=folder.path,
                                input=keys if keys is not None else b"",
                                capture_output=True, timeout=30,
                                preexec_fn=limited(size_limit))
        wanted = hint.format(folder=os.path.realpath(folder.path), tool=TOOL)
        check(result.returncode == status, "%s: exit status %d, wanted %d"
              % (name, result.returncode, status))
        output = result.stdout.decode("latin-1")
        # With keys, the screens go out first (drawn as plain sequences when standard output is
        # no terminal, the last one without a line end); the report line ends the output.
        check(output.endswith(report + "\n"), "%s: standard output ends %r, wanted the report "
              "line %r" % (name, output[-120:], report))
        if keys is None:
            check(output == report + "\n", "%s: standard output %r" % (name, output))
        check(result.stderr.decode("latin-1") == wanted + "\n",
              "%s: standard error\n  %r\nwanted\n  %r" % (name, result.stderr, wanted))


def test_a_second_copy_names_the_process_of_the_first():
    name = "another copy holds the folder"
    with WorkFolder(FILMS, MEMBERS) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as first:
            first.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            result = subprocess.run([PROGRAM], cwd=folder.path, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=20)
            wanted = ("videoklub: another copy of videoklub (process %d) is working in %s and "
                      "holds Filmovi.dat; only one copy at a time works on a data folder: end "
                      "the work there (key 3 of its main menu) and start this one again"
                      % (first.pid(), os.path.realpath(folder.path)))
            check(result.returncode == 32, "%s: exit status %d" % (name, result.returncode))
            check(result.stdout == b"Runtime error 032 at 0001:0070.\n",
                  "%s: standard output %r" % (name, result.stdout))
            check(result.stderr.decode("latin-1") == wanted + "\n",
                  "%s: standard error\n  %r\nwanted\n  %r" % (name, result.stderr, wanted))
            first.send_literal("3")
            check(first.wait_exit() == 0, "%s: the first copy did not end with 0" % name)


def test_a_stop_without_a_hint_writes_nothing_more():
    # The break stop: status 255, no report line, nothing on standard error.
    with WorkFolder(FILMS, MEMBERS) as folder:
        result = subprocess.run([PROGRAM], cwd=folder.path, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=20)
        check(result.returncode == 255, "the ended input: exit status %d" % result.returncode)
        check(result.stderr == b"", "the ended input: standard error %r" % result.stderr)
        check(b"Runtime error" not in result.stdout, "the ended input: a report line")


def test_the_hint_of_an_empty_folder_run_as_printed_makes_the_demo_club():
    name = "the hint of an empty folder, run as printed"
    with WorkFolder(None, None) as folder:
        hint = subprocess.run([PROGRAM], cwd=folder.path, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=20).stderr
        command = hint.split("make a club here: ", 1)[-1].split(" for a demo club", 1)[0]
        made = subprocess.run(["bash", "-c", command], cwd="/", capture_output=True, text=True,
                              timeout=20)
        check(made.returncode == 0, "%s: %r ended with %d: %r" % (name, command, made.returncode,
                                                                 made.stderr))
        check(os.path.getsize(os.path.join(folder.path, FILM_FILE)) == 30 * 340
              and os.path.getsize(os.path.join(folder.path, MEMBER_FILE)) == 4 * 2590,
              "%s: no demo club in %s" % (name, os.listdir(folder.path)))


run_checks(*case_checks(CASES, run_case), test_a_second_copy_names_the_process_of_the_first,
           test_a_stop_without_a_hint_writes_nothing_more,
           test_the_hint_of_an_empty_folder_run_as_printed_makes_the_demo_club)
