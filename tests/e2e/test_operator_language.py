"""The lines outside the screens in the operator's language: for each stop and notice of a
table, the real program started under LANG=C.UTF-8 and under LANG=sr_RS.UTF-8 (every other
locale variable unset), its report line the same in both, byte for byte, and its line on
standard error in English and in Serbian, each exactly. The other names an operator may give
the Serbian locale (sr_RS, sr_RS@latin, and through LC_ALL or LC_MESSAGES) bring the same
Serbian; LANGUAGE is honoured as gettext honours it."""

import os
import subprocess

from videoklub_files import (FILM_FILE, MEMBER_FILE, SAMPLE_FILMS, WorkFolder,
                             as_ordinary_user, case_checks, check, film_file, member_file,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

FILMS = film_file(SAMPLE_FILMS)
MEMBERS = member_file([("Clan %d" % n, 20 + n, (), (0, 0, 0), "D") for n in range(2)])

ENGLISH = "C.UTF-8"
SERBIAN = "sr_RS.UTF-8"
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE")


def environment(**variables):
    """The test's environment without any locale variable, then the ones given."""
    result = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
    result.update(variables)
    return result


def read_only_members(folder):
    """The film file the program's user (nobody, when the test runs as root) may write, the
    member file not."""
    os.chmod(os.path.join(folder, FILM_FILE), 0o666)
    os.chmod(os.path.join(folder, MEMBER_FILE), 0o444)
    os.chmod(folder, 0o755)


# (name, Filmovi.dat, Clanovi.dat, a change to the folder or None, run as an ordinary user,
# keys, exit status, report line, standard error in English, in Serbian; {folder} is the
# data folder)
CASES = [
    ("the member file read-only to the program's user", FILMS, MEMBERS, read_only_members,
     True, b"", 5, "Runtime error 005 at 0002:0010.",
     "videoklub: Clanovi.dat in {folder} cannot be opened for reading and writing (the system "
     "says: Permission denied); give the user who runs videoklub read and write permission on "
     "both data files and on their folder\n",
     "videoklub: Clanovi.dat in {folder} cannot be opened for reading and writing (the system "
     "says: Pristup nije dozvoljen); give the user who runs videoklub read and write "
     "permission on both data files and on their folder\n"),
]


def run_in(folder, command, keys, **variables):
    return subprocess.run(command, cwd=folder.path, input=keys, capture_output=True,
                          timeout=30, env=environment(**variables))


def run_case(name, films, members, change, ordinary, keys, status, report, english, serbian):
    outputs = {}
    for locale, wanted in ((ENGLISH, english), (SERBIAN, serbian)):
        with WorkFolder(films, members) as folder:
            if change:
                change(folder.path)
            command = as_ordinary_user([PROGRAM]) if ordinary else [PROGRAM]
            result = run_in(folder, command, keys, LANG=locale)
            wanted = wanted.format(folder=os.path.realpath(folder.path))
            check(result.returncode == status, "%s under %s: exit status %d, wanted %d"
                  % (name, locale, result.returncode, status))
            error = result.stderr.decode("latin-1")
            check(error == wanted, "%s under %s: standard error\n  %r\nwanted\n  %r"
                  % (name, locale, error, wanted))
            outputs[locale] = result.stdout
    check(outputs[ENGLISH] == outputs[SERBIAN],
          "%s: standard output differs between the locales:\n  %r\n  %r"
          % (name, outputs[ENGLISH][-200:], outputs[SERBIAN][-200:]))
    if report is not None:
        check(outputs[ENGLISH].endswith(report.encode() + b"\n"),
              "%s: standard output ends %r, wanted the report line %r"
              % (name, outputs[ENGLISH][-100:], report))


def test_every_name_of_the_serbian_locale_speaks_serbian():
    name, films, members, change, ordinary, keys, _, _, english, serbian = CASES[0]
    namings = [{"LANG": "sr_RS"}, {"LANG": "sr_RS@latin"}, {"LANG": "sr_RS.UTF-8"},
               {"LC_ALL": "sr_RS.UTF-8", "LANG": ENGLISH},
               {"LC_MESSAGES": "sr_RS@latin", "LANG": ENGLISH},
               # LANGUAGE picks the catalogue once the locale is not C, as gettext has it.
               {"LANG": "sr_RS.UTF-8", "LANGUAGE": "sr"}]
    for variables in namings:
        with WorkFolder(films, members) as folder:
            change(folder.path)
            result = run_in(folder, as_ordinary_user([PROGRAM]), keys, **variables)
            wanted = serbian.format(folder=os.path.realpath(folder.path))
            check(result.stderr.decode("latin-1") == wanted,
                  "%s under %s: standard error %r" % (name, variables, result.stderr))
    # A locale the machine lacks, and the C locale whatever LANGUAGE says, keep to English.
    for variables in [{"LANG": "sr_RS.ISO-8859-5"}, {"LC_ALL": "C", "LANGUAGE": "sr"}]:
        with WorkFolder(films, members) as folder:
            change(folder.path)
            result = run_in(folder, as_ordinary_user([PROGRAM]), keys, **variables)
            wanted = english.format(folder=os.path.realpath(folder.path))
            check(result.stderr.decode("latin-1") == wanted,
                  "%s under %s: standard error %r" % (name, variables, result.stderr))


run_checks(*case_checks(CASES, run_case), test_every_name_of_the_serbian_locale_speaks_serbian)
