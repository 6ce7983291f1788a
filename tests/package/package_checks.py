"""What the tests of installing and packaging share: the files an install puts in place, the
version the program itself reports, and a look at the manual page through the system's own
manual tools."""

import gzip
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from videoklub_files import FILM_FILE, MEMBER_FILE, check, run_checks  # noqa: E402,F401

PROGRAM = "bin/videoklub"
DEMO_TOOL = "bin/videoklub_make_demo_club"
MANUAL = "share/man/man1/videoklub.1.gz"
DEMO_MANUAL = "share/man/man1/videoklub_make_demo_club.1.gz"
# The Serbian manual pages, in man's sr section.
SERBIAN_MANUAL = "share/man/sr/man1/videoklub.1.gz"
SERBIAN_DEMO_MANUAL = "share/man/sr/man1/videoklub_make_demo_club.1.gz"
COPYRIGHT = "share/doc/videoklub/copyright"
CHANGELOG = "share/doc/videoklub/changelog.gz"
# The Serbian messages of both programs.
SERBIAN_CATALOGUE = "share/locale/sr/LC_MESSAGES/videoklub.mo"
INSTALLED_FILES = {PROGRAM, DEMO_TOOL, MANUAL, DEMO_MANUAL, SERBIAN_MANUAL, SERBIAN_DEMO_MANUAL,
                   COPYRIGHT, CHANGELOG, SERBIAN_CATALOGUE}
MANUALS = {MANUAL, DEMO_MANUAL, SERBIAN_MANUAL, SERBIAN_DEMO_MANUAL}
EXECUTABLES = {PROGRAM, DEMO_TOOL}

# For each manual page: the title in its .TH line, the sections it must have first (as man
# shows their headings), and pieces of text it must show.
MANUAL_CONTENTS = {
    MANUAL: ("VIDEOKLUB",
             ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "STARTING", "MENUS", "LINE EDITOR",
              "FILES", "SESSION JOURNAL", "BACKUPS", "DEMO CLUB", "EXIT STATUS", "DIAGNOSTICS",
              "ENVIRONMENT"],
             ("videoklub --help", "VIDEOKLUB_CHARSET", "Filmovi.dat", "Clanovi.dat",
              "Runtime error 002 at 0002:0010.", "videoklub_make_demo_club",
              "videoklub --export films|members", "videoklub --check [folder]", "Kopije")),
    DEMO_MANUAL: ("VIDEOKLUB_MAKE_DEMO_CLUB",
                  ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES",
                   "SEE ALSO"],
                  ("Filmovi.dat", "Clanovi.dat", "--help", "--version",
                   "touch Filmovi.dat Clanovi.dat")),
    SERBIAN_MANUAL: ("VIDEOKLUB",
                     ["IME", "SINOPSIS", "OPIS", "OPCIJE", "POKRETANJE", "MENIJI",
                      "UREDJIVANJE REDA", "DATOTEKE", "DNEVNIK SESIJE", "REZERVNE KOPIJE",
                      "DEMO KLUB", "IZLAZNI STATUS", "DIJAGNOSTIKA", "OKRUZENJE"],
                     ("videoklub --help", "VIDEOKLUB_CHARSET", "Filmovi.dat", "Clanovi.dat",
                      "Runtime error 002 at 0002:0010.", "videoklub_make_demo_club",
                      "videoklub --export films|members", "videoklub --check [fascikla]",
                      "Kopije", "LC_MESSAGES")),
    SERBIAN_DEMO_MANUAL: ("VIDEOKLUB_MAKE_DEMO_CLUB",
                          ["IME", "SINOPSIS", "OPIS", "OPCIJE", "IZLAZNI STATUS", "PRIMERI",
                           "VIDI TAKODJE"],
                          ("Filmovi.dat", "Clanovi.dat", "--help", "--version",
                           "touch Filmovi.dat Clanovi.dat")),
}

# The licence the repository and the package carry.
LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")


def check_copyright(path):
    """The package's copyright file: machine-readable, the MIT (Expat) licence word for word as
    the repository's LICENSE has it."""
    with open(path, encoding="utf-8") as f:
        copyright = f.read()
    with open(LICENSE, encoding="utf-8") as f:
        licence = f.read()
    check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                               "copyright-format/1.0/\n"), "the copyright file is not machine-readable")
    check("License: Expat\n" in copyright, "the copyright file names no Expat licence")
    # The licence's paragraphs, as the copyright file folds them (a space before each line, a
    # dot for an empty one), from "Permission is hereby granted" on.
    body = licence[licence.index("Permission is hereby granted"):].rstrip("\n").split("\n")
    folded = "\n".join(" " + line if line else " ." for line in body)
    check(folded in copyright, "the copyright file's licence differs from LICENSE")


def files_under(root):
    """Every file and link under root, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def version_of(program):
    """The version that `program --version` reports ("videoklub 1.2.3" gives "1.2.3")."""
    result = subprocess.run([program, "--version"], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=20)
    check(result.returncode == 0, "%s --version ended with %d" % (program, result.returncode))
    # The first line; the copyright and the licence follow it, as GNU programs print them.
    match = re.fullmatch(r"videoklub (\d+\.\d+\.\d+)\nCopyright .*\nLicense MIT: .*\n(.*\n){2}",
                         result.stdout)
    check(match, "%s --version printed %r" % (program, result.stdout))
    return match.group(1)


def require(tool):
    path = shutil.which(tool)
    check(path, "%s is not on this machine; tools/install-deps installs it" % tool)
    return path


def check_manual_page(path, version, manual=MANUAL):
    """The compressed manual page at path (installed as `manual`): the version in its header,
    shown by man without a warning, clean under groff's warnings and the system's other
    linters, with a NAME line that the whatis database can take in."""
    title, sections, pieces = MANUAL_CONTENTS[manual]
    with gzip.open(path, "rt", encoding="utf-8") as f:
        source = f.read()
    check(re.search(r'^\.TH %s 1 \S+ "videoklub %s"' % (title, re.escape(version)), source,
                    re.MULTILINE),
          "the manual page's .TH line does not carry the version %s" % version)
    check(not re.search(r"@[A-Z_]+@", source),
          "the manual page has a placeholder the build did not fill in")

    environment = dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80",
                       LC_ALL="C.UTF-8")
    shown = subprocess.run([require("man"), "--warnings", "-l", path], env=environment,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=60)
    check(shown.returncode == 0 and shown.stderr == "",
          "man -l %s: status %d, warnings:\n%s" % (path, shown.returncode, shown.stderr))
    headings = [line for line in shown.stdout.splitlines() if re.fullmatch(r"[A-Z][A-Z ]+", line)]
    check(headings[:len(sections)] == sections,
          "the manual's sections are %s, wanted %s first" % (headings, sections))
    for piece in pieces:
        check(piece in shown.stdout, "the manual as man shows it lacks %r" % piece)
    too_wide = [line for line in shown.stdout.splitlines() if len(line) > 80]
    check(not too_wide, "lines wider than 80 columns: %s" % too_wide)

    # As on a terminal, whose fonts have the Serbian letters of the table of letters (the
    # printer's have no Cyrillic); the table through tbl, as man runs it.
    linted = subprocess.run([require("groff"), "-t", "-man", "-Tutf8", "-ww", "-z"],
                            input=source,
                            capture_output=True, text=True, timeout=60)
    check(linted.returncode == 0 and linted.stderr == "",
          "groff -t -man -Tutf8 -ww -z: status %d, warnings:\n%s" % (linted.returncode, linted.stderr))
    mandoc = shutil.which("mandoc")
    if mandoc:
        linted = subprocess.run([mandoc, "-T", "lint", "-W", "warning"], input=source,
                                capture_output=True, text=True, timeout=60)
        check(linted.returncode == 0 and linted.stdout + linted.stderr == "",
              "mandoc -T lint: %s%s" % (linted.stdout, linted.stderr))

    whatis = subprocess.run([require("lexgrog"), path], capture_output=True, text=True,
                            timeout=60)
    name = os.path.basename(manual).split(".")[0]
    check(whatis.returncode == 0 and name + " - " in whatis.stdout,
          "lexgrog cannot read the NAME line: %s%s" % (whatis.stdout, whatis.stderr))
