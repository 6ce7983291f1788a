"""The command line: --help and --version are answered on standard output with status 0,
--export and --check take their values joined by "=" or as the next argument, and any other
argument is refused with one line on standard error that names what was wrong and --help,
with status 64.
None of them takes the terminal (not one escape sequence reaches it, its modes stay) or opens
a data file: in a folder without data files they end as they would in a club's folder, where
nothing changes. Started with no arguments the program does the club's work as ever."""

import os
import re
import shlex
import subprocess
import time

from tmux_session import TmuxSession
from videoklub_files import (SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder, case_checks, check,
                             film_file, member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

# The program run from its build folder names itself and its tools by their paths.
HERE = os.path.dirname(os.path.realpath(PROGRAM))
HELP = re.compile(r"Usage: videoklub \[--help \| --version \| --export films\|members \| "
                  r"--check \[DIR\]\]\n(.*\n){2,12}The manual: man -l %s\n"
                  % re.escape(os.path.join(HERE, "man", "videoklub.1")), re.DOTALL)
VERSION = re.compile(r"videoklub \d+\.\d+\.\d+\nCopyright \(C\) \d{4} the videoklub developers\n"
                     r"License MIT: <https://opensource.org/licenses/MIT>\n"
                     r"This is free software: you are free to change and redistribute it.\n"
                     r"There is NO WARRANTY, to the extent permitted by law.\n")
NOTHING = re.compile("")
# (Read as text: the line ends, CR LF, are tested with the export itself.)
FILMS_CSV = re.compile(r"Mesto,Kataloski broj je,.*\n(.*\n){3}", re.DOTALL)
MEMBERS_CSV = re.compile(r"Redni broj,Prezime i ime clana,.*\n(.*\n){3}", re.DOTALL)
SOUND = re.compile(r"videoklub: no findings in Filmovi.dat and Clanovi.dat in /.*\n")


def refused(sentence):
    return re.compile(re.escape("videoklub: %s; see %s --help\n"
                                % (sentence, os.path.join(HERE, "videoklub"))))


def refusal(argument):
    return refused("unexpected argument '%s'" % argument)


def unknown_choice(word):
    return refused("--export does not know '%s'; it exports films or members" % word)


# (name, arguments, exit status, standard output, standard error); the export and the check
# run in a club's folder, the others also in a folder without data files.
CASES = [
    ("--help", ["--help"], 0, HELP, NOTHING),
    ("-h, the same as --help", ["-h"], 0, HELP, NOTHING),
    ("--version", ["--version"], 0, VERSION, NOTHING),
    ("an unknown option", ["-x"], 64, NOTHING, refusal("-x")),
    ("a folder named as an argument", ["."], 64, NOTHING, refusal(".")),
    ("--help with more after it", ["--help", "extra"], 64, NOTHING, refusal("extra")),
    ("--help given a value", ["--help=all"], 64, NOTHING,
     refused("the option --help takes no value, but was given 'all'")),
    ("--version given a value", ["--version=2"], 64, NOTHING,
     refused("the option --version takes no value, but was given '2'")),
    ("--export without its word", ["--export"], 64, NOTHING,
     refused("--export needs what to export, films or members")),
    ("--export of an unknown choice", ["--export", "foo"], 64, NOTHING, unknown_choice("foo")),
    ("--export= of an unknown choice", ["--export=foo"], 64, NOTHING, unknown_choice("foo")),
    ("--export=, empty", ["--export="], 64, NOTHING, unknown_choice("")),
    ("--export with more after it", ["--export", "films", "x"], 64, NOTHING, refusal("x")),
    ("--check with more after its folder", ["--check", ".", "x"], 64, NOTHING, refusal("x")),
    ("--check=, empty", ["--check="], 64, NOTHING,
     refused("the folder named after --check is empty; leave it out to check the current "
             "directory")),
]

# The same, in a club's folder only.
CLUB_CASES = [
    ("--export films", ["--export", "films"], 0, FILMS_CSV, NOTHING),
    ("--export=films", ["--export=films"], 0, FILMS_CSV, NOTHING),
    ("--export members", ["--export", "members"], 0, MEMBERS_CSV, NOTHING),
    ("--export=members", ["--export=members"], 0, MEMBERS_CSV, NOTHING),
    ("--check", ["--check"], 0, NOTHING, SOUND),
    ("--check .", ["--check", "."], 0, NOTHING, SOUND),
    ("--check=.", ["--check=."], 0, NOTHING, SOUND),
]


def run_case(name, arguments, status, out, error, folders=None):
    # In a folder without data files a program that opened one would end with 2; in a club's
    # folder nothing may change.
    club = (film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS))
    for films, members in folders or ((None, None), club):
        with WorkFolder(films, members) as folder:
            before = folder.snapshot()
            result = subprocess.run([PROGRAM, *arguments], cwd=folder.path,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=20)
            where = "with data files" if films else "without data files"
            check(result.returncode == status, "%s %s: exit status %d, wanted %d; stderr %r"
                  % (name, where, result.returncode, status, result.stderr))
            check(out.fullmatch(result.stdout), "%s: standard output %r" % (name, result.stdout))
            check(error.fullmatch(result.stderr), "%s: standard error %r"
                  % (name, result.stderr))
            check(folder.snapshot() == before, "%s %s: the folder changed" % (name, where))
    return result.stdout


def run_club_case(name, arguments, status, out, error):
    return run_case(name, arguments, status, out, error,
                    folders=((film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)),))


def test_both_forms_of_export_are_one():
    for what in ("films", "members"):
        joined = run_club_case("--export=" + what, ["--export=" + what], 0,
                               re.compile(".*", re.DOTALL), NOTHING)
        spaced = run_club_case("--export " + what, ["--export", what], 0,
                               re.compile(".*", re.DOTALL), NOTHING)
        check(joined == spaced and joined, "--export=%s and --export %s differ" % (what, what))


MARK = "ready"


def on_terminal(arguments, shown, keys=None):
    """Runs the program in tmux once the recording of its output has begun, until the screen
    and the recording show the text: (exit status, the bytes it wrote, stty before and
    after)."""
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = folder.snapshot()
        # The shell waits for a line, so the recording is in place before the program starts.
        script = "printf %s; read -r _; exec %s" % (
            MARK, " ".join(shlex.quote(a) for a in [PROGRAM, *arguments]))
        with TmuxSession(["bash", "-c", script], cwd=folder.path) as session:
            session.wait_for_text(MARK)
            session.record_output()
            session.send_keys("Enter")
            if keys:
                session.wait_for_text("1. FILMOVI")
                session.send_literal(keys)
            status = session.wait_exit()
            session.wait_for_text(shown)
            # The record lags a little behind the screen.
            deadline = time.monotonic() + 5
            while shown.encode() not in session.output() and time.monotonic() < deadline:
                time.sleep(0.02)
            output = session.settled_output()
            modes = session.stty()
        if not keys:
            check(folder.snapshot() == before, "%r on a terminal: the folder changed" % arguments)
        return status, output, modes


# (name, arguments, exit status, a text the screen shows)
TERMINAL_CASES = [
    ("--help on a terminal", ["--help"], 0, "The manual: man -l "),
    ("--version on a terminal", ["--version"], 0, "videoklub "),
    ("an unknown option on a terminal", ["--bogus"], 64, "unexpected argument '--bogus'"),
]


def run_terminal_case(name, arguments, status, shown):
    got, output, (modes_before, modes_after) = on_terminal(arguments, shown)
    check(got == status, "%s: exit status %d, wanted %d" % (name, got, status))
    check(shown.encode() in output, "%s: the recording lacks %r: %r" % (name, shown, output))
    check(b"\x1b" not in output, "%s: the program wrote escape sequences: %r" % (name, output))
    check(modes_before == modes_after, "%s: the terminal's modes changed" % name)


def test_no_arguments_is_the_clubs_work():
    # The same recording sees the program take the terminal when it does its work, so the
    # cases above would see it too.
    farewell = "VIDI, VIDI  PA OVO RADI"
    status, output, _ = on_terminal([], farewell, keys="3")
    check(status == 0, "no arguments: exit status %d" % status)
    check(farewell.encode() in output, "no arguments: no farewell line in %r" % output[-300:])
    check(b"\x1b" in output, "no arguments: the recording saw no escape sequence")


run_checks(*case_checks(CASES, run_case), *case_checks(CLUB_CASES, run_club_case),
           test_both_forms_of_export_are_one, *case_checks(TERMINAL_CASES, run_terminal_case),
           test_no_arguments_is_the_clubs_work)
