"""The demo-club tool's command line, row by row: the folder it writes the demo club into (made
when missing, with the folders above it), the folders it refuses with one line and status 1
(one holding a data file, a file, a folder it cannot write, a path below a file), the command
lines it refuses with status 64, and --help, -h and --version. Nothing that was there is ever
written over. The tool runs in a scratch folder; the paths of a row are relative to it."""

import os
import re
import subprocess

from videoklub_files import (FILM_FILE, MEMBER_FILE, WorkFolder, as_ordinary_user, case_checks,
                             check, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
TOOL = os.path.join(os.path.dirname(PROGRAM), "videoklub_make_demo_club")
NAME = "videoklub_make_demo_club"
# Run from the build folder, the tool names the program, itself and its manual page by their
# paths there, so that each command runs as printed.
HERE = os.path.dirname(os.path.realpath(PROGRAM))

USAGE = re.compile(r"Usage: videoklub_make_demo_club FOLDER\n(.*\n){3,9}The manual: man -l %s\n"
                   % re.escape(os.path.join(HERE, "man", "videoklub_make_demo_club.1")),
                   re.DOTALL)
VERSION = re.compile(r"videoklub_make_demo_club \(videoklub \d+\.\d+\.\d+\)\n")
DEMO = [FILM_FILE, MEMBER_FILE]


def written(folder, cd=None):
    return re.compile(re.escape("Demo club written to %s; start it with: cd %s && %s\n"
                                % (folder, cd or folder, os.path.join(HERE, "videoklub"))))


def refused(folder, why):
    return "%s: %s %s; nothing written\n" % (NAME, folder, why)


def wrong(argument):
    return "%s: unexpected argument '%s'; see %s --help\n" % (NAME, argument,
                                                                os.path.join(HERE, NAME))


def holding(name):
    def make(root):
        os.mkdir(os.path.join(root, "club"))
        with open(os.path.join(root, "club", name), "w") as f:
            f.write("the club's own data")
    return make


def plain_file(root):
    with open(os.path.join(root, "plain"), "w") as f:
        f.write("x")


def empty_folder(root):
    os.mkdir(os.path.join(root, "club"))


def unwritable_folder(root):
    # Root may write any folder, so the tool then runs as nobody (see run_case).
    os.chmod(root, 0o755)
    os.mkdir(os.path.join(root, "club"), 0o555)


# (name, arguments, how the scratch folder is made ready, the tool runs as nobody when root,
# exit status, standard output, standard error, {folder: entries} afterwards)
CASES = [
    ("a new folder", ["club"], None, False, 0, written("club"), "", {"club": DEMO}),
    ("a new folder with the folders above it", ["a/b/club"], None, False, 0,
     written("a/b/club"), "", {"a/b/club": DEMO}),
    ("an empty folder", ["club"], empty_folder, False, 0, written("club"), "", {"club": DEMO}),
    ("a folder whose name starts with a dash, after --", ["--", "-club"], None, False, 0,
     written("-club", cd="./-club"), "", {"-club": DEMO}),
    ("a folder holding the film file", ["club"], holding(FILM_FILE), False, 1, None,
     refused("club", "already holds Filmovi.dat or Clanovi.dat, so no club's data is replaced"),
     {"club": [FILM_FILE]}),
    ("a folder holding the member file in other letters", ["club"], holding("clanovi.DAT"),
     False, 1, None,
     refused("club", "already holds Filmovi.dat or Clanovi.dat, so no club's data is replaced"),
     {"club": ["clanovi.DAT"]}),
    ("a file", ["plain"], plain_file, False, 1, None,
     refused("plain", "is a file, not a folder"), {".": ["plain"]}),
    ("a path below a file", ["plain/club"], plain_file, False, 1, None,
     refused("plain/club", "does not exist and could not be made"), {".": ["plain"]}),
    ("a folder the tool cannot write", ["club"], unwritable_folder, True, 1, None,
     refused("club", "is a folder in which no file can be made"), {"club": []}),
    ("an empty name", [""], None, False, 1, None, refused("''", "is no folder's name"),
     {".": []}),
    ("no argument", [], None, False, 64, None,
     "%s: no folder named; see %s --help\n" % (NAME, os.path.join(HERE, NAME)), {".": []}),
    ("two folders", ["one", "two"], None, False, 64, None, wrong("two"), {".": []}),
    ("an option the tool does not take", ["-x"], None, False, 64, None, wrong("-x"), {".": []}),
    ("--help with more after it", ["--help", "club"], None, False, 64, None, wrong("club"),
     {".": []}),
    ("--help", ["--help"], None, False, 0, USAGE, "", {".": []}),
    ("-h", ["-h"], None, False, 0, USAGE, "", {".": []}),
    ("--version", ["--version"], None, False, 0, VERSION, "", {".": []}),
]


def run_case(name, arguments, prepare, as_nobody, status, out, error, entries):
    with WorkFolder(None, None) as scratch:
        if prepare:
            prepare(scratch.path)
        before = {}
        for folder in entries:
            path = os.path.join(scratch.path, folder)
            if os.path.isdir(path):
                for entry in os.listdir(path):
                    if os.path.isfile(os.path.join(path, entry)):
                        with open(os.path.join(path, entry), "rb") as f:
                            before[(folder, entry)] = f.read()
        command = [TOOL, *arguments]
        if as_nobody:
            command = as_ordinary_user(command)
        result = subprocess.run(command, cwd=scratch.path, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=60)
        check(result.returncode == status, "%s: exit status %d, wanted %d (%r)"
              % (name, result.returncode, status, result.stderr))
        if out is None:
            check(result.stdout == "", "%s: standard output %r" % (name, result.stdout))
        else:
            check(out.fullmatch(result.stdout), "%s: standard output %r" % (name, result.stdout))
        check(result.stderr == error, "%s: standard error %r, wanted %r"
              % (name, result.stderr, error))
        for folder, names in entries.items():
            found = sorted(os.listdir(os.path.join(scratch.path, folder)))
            check(found == sorted(names), "%s: %s holds %s, wanted %s"
                  % (name, folder, found, sorted(names)))
        for (folder, entry), data in before.items():
            with open(os.path.join(scratch.path, folder, entry), "rb") as f:
                check(f.read() == data, "%s: %s/%s was written over" % (name, folder, entry))


def test_the_demo_club_it_writes_starts():
    with WorkFolder(None, None) as scratch:
        club = os.path.join(scratch.path, "club")
        made = subprocess.run([TOOL, club], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60)
        check(made.returncode == 0, "the tool ended with %d" % made.returncode)
        ran = subprocess.run([PROGRAM], cwd=club, input=b"3", capture_output=True, timeout=60)
        check(ran.returncode == 0, "the program on the demo club ended with %d: %r"
              % (ran.returncode, ran.stdout[-200:] + ran.stderr))
        check(os.path.getsize(os.path.join(club, FILM_FILE)) == 10200,
              "the film file after the end of work: %d bytes"
              % os.path.getsize(os.path.join(club, FILM_FILE)))


run_checks(*case_checks(CASES, run_case), test_the_demo_club_it_writes_starts)
