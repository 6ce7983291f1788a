"""cmake --install into a prefix of its own: the program and the demo-club tool in bin/, their
manual pages in share/man/man1/ (and the Serbian one in share/man/sr/man1/, which man finds for
a Serbian locale), the Serbian message catalogue in share/locale/, the copyright file and the
change log in share/doc/videoklub/, and nothing else. The installed programs work away from the build: the tool writes a demo club
into a folder it makes, the program ends the work on it, and the manual pages show without a
warning. Removing by the install's list (uninstall.cmake in the build folder) leaves no file
and no folder of the program's: only the prefix's common folders, empty.

    test_install.py CMAKE BUILD-FOLDER BUILT-PROGRAM
"""

import os
import shutil
import subprocess
import sys
import tempfile

from package_checks import (COPYRIGHT, DEMO_TOOL, EXECUTABLES, FILM_FILE, INSTALLED_FILES,
                            MANUAL, MANUALS, MEMBER_FILE, PROGRAM, SERBIAN_MANUAL, check,
                            check_copyright, check_manual_page, files_under, run_checks,
                            version_of)

if len(sys.argv) != 4:
    sys.exit("usage: %s CMAKE BUILD-FOLDER BUILT-PROGRAM" % sys.argv[0])
CMAKE, BUILD, BUILT_PROGRAM = sys.argv[1:]

FAREWELL = b"********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********"


def check_language_of_the_manual(prefix):
    """man finds the Serbian page for a Serbian locale and the English one otherwise, in the
    installed manual folder."""
    for locale, page in (("sr_RS.UTF-8", SERBIAN_MANUAL), ("sr_RS@latin", SERBIAN_MANUAL),
                         ("C.UTF-8", MANUAL)):
        environment = {k: v for k, v in os.environ.items()
                       if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
        environment.update(LANG=locale, MANPATH=os.path.join(prefix, "share", "man"))
        found = subprocess.run(["man", "-w", "videoklub"], env=environment,
                               stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               timeout=60)
        check(found.stdout.strip() == os.path.join(prefix, page),
              "man -w videoklub under %s found %r%s" % (locale, found.stdout, found.stderr))


def test_install_puts_the_files_in_place():
    prefix = tempfile.mkdtemp(prefix="videoklub-install-")
    try:
        result = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=120)
        check(result.returncode == 0, "cmake --install failed:\n%s%s"
              % (result.stdout, result.stderr))
        check(files_under(prefix) == INSTALLED_FILES, "installed %s, wanted %s"
              % (sorted(files_under(prefix)), sorted(INSTALLED_FILES)))
        for program in EXECUTABLES:
            check(os.access(os.path.join(prefix, program), os.X_OK),
                  "%s is not executable" % program)

        version = version_of(os.path.join(prefix, PROGRAM))
        check(version == version_of(BUILT_PROGRAM), "the installed program is not the built one")
        for manual in MANUALS:
            check_manual_page(os.path.join(prefix, manual), version, manual)
        check_copyright(os.path.join(prefix, COPYRIGHT))
        check_language_of_the_manual(prefix)

        # The installed tool and program on a club of their own, in a folder the tool makes.
        club = os.path.join(prefix, "club")
        made = subprocess.run([os.path.join(prefix, DEMO_TOOL), club], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        check(made.returncode == 0, "the installed demo-club tool ended with %d: %r"
              % (made.returncode, made.stderr))
        ran = subprocess.run([os.path.join(prefix, PROGRAM)], cwd=club, input=b"3",
                             capture_output=True, timeout=60)
        check(ran.returncode == 0 and FAREWELL in ran.stdout,
              "the installed program on the demo club ended with %d: %r"
              % (ran.returncode, ran.stdout[-200:] + ran.stderr[-200:]))
        check(os.path.getsize(os.path.join(club, FILM_FILE)) == 10200
              and os.path.getsize(os.path.join(club, MEMBER_FILE)) > 0,
              "the demo club's files after the end of work: %s" % os.listdir(club))
        shutil.rmtree(club)

        removed = subprocess.run([CMAKE, "-P", os.path.join(BUILD, "uninstall.cmake")],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=60)
        check(removed.returncode == 0, "uninstall.cmake failed:\n%s%s"
              % (removed.stdout, removed.stderr))
        left = sorted(os.path.relpath(os.path.join(top, name), prefix)
                      for top, folders, files in os.walk(prefix) for name in folders + files)
        check(set(left) <= {"bin", "share", "share/man", "share/doc", "share/locale"},
              "left after removing by the manifest: %s" % left)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


run_checks(test_install_puts_the_files_in_place)
