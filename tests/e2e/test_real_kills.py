"""Real kills prove the fault seam true: the real program, its keys from a pipe, gets a real
SIGKILL from the kernel at an exact system call of its session (strace injects the signal as the
call is entered, so the call is never made): an entry's flush, a data file's rename, the cut of a
file written in place, the journal's removal. Each leaves the state the crash table's row for the
same step says the next start finds (each data file as loaded, already saved or written in
part, the journal there), and the next start leaves both files as the uncut session and one
more start leave them, with nothing of the save or the journal beside them."""

import os
import shutil
import subprocess
import sys

from videoklub_files import (FILM_FILE, JOURNAL, MEMBER_FILE, WorkFolder, case_checks, check,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
MAKE_DEMO = os.path.join(os.path.dirname(PROGRAM), "videoklub_make_demo_club")

# The crash table's session: a film changed (slot 1), a member enrolled, the end of work.
SESSION = (b"162\rx" + b"n-9\rnovi naslov\rNeko\rt\ry" + b"7" +
           b"21Novi Clan\r55\rx" + b"8" + b"3")

# (what, system call, the text its traced line holds and which such call, second names, films
# found, members found); the call is found in a trace of the uncut session, the states are the
# crash table's for a kill before the same step of the same session.
CASES = [
    ("before the second command's entry is flushed", "fdatasync", (".videoklub-journal", 3),
     False, "as loaded", "as loaded"),
    ("before the film file's rename", "renameat", (', "Filmovi.dat")', 1), False,
     "as loaded", "as loaded"),
    ("before the member file's rename", "renameat", (', "Clanovi.dat")', 1), False,
     "already saved", "as loaded"),
    # The film file's first ftruncate is the mark that it is not whole (one byte longer than
    # its records) before the first write over it; the second is the cut to the new length,
    # which takes the mark away: before it the file holds its new records and the mark.
    ("before the film file written in place is cut to length", "ftruncate",
     ("/Filmovi.dat>", 2), True, "written in part", "as loaded"),
    ("before the journal is removed", "unlinkat", ('".videoklub-journal", 0)', 1), False,
     "already saved", "already saved"),
]


def club(second_names):
    folder = WorkFolder(films=None, members=None)
    subprocess.run([MAKE_DEMO, folder.path], check=True, stdout=subprocess.DEVNULL)
    if second_names:
        for name in (FILM_FILE, MEMBER_FILE):
            os.link(os.path.join(folder.path, name), os.path.join(folder.path, name + ".second"))
    return folder


def run(folder, keys, kill=None, trace=None):
    command = [PROGRAM]
    if trace:
        command = ["strace", "-f", "-y", "-qq", "-o", trace[1], "-e", "trace=" + trace[0],
                   PROGRAM]
    if kill:
        call, when = kill
        command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                   "-e", "inject=%s:signal=SIGKILL:when=%d" % (call, when), PROGRAM]
    # The leak checker of a sanitizer build cannot run in a traced process.
    env = dict(os.environ)
    if trace or kill:
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return subprocess.run(command, cwd=folder.path, input=keys, timeout=30, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def files(folder):
    return folder.read(FILM_FILE), folder.read(MEMBER_FILE)


def entries_left(folder):
    return sorted(name for name in os.listdir(folder.path) if name != "Kopije")


def found(now, loaded, saved):
    if now == loaded:
        return "as loaded"
    return "already saved" if now == saved else "written in part"


def run_case(what, call, line, second_names, films_found, members_found):
    with club(second_names) as uncut:
        loaded = files(uncut)
        trace = os.path.join(uncut.path, "..", os.path.basename(uncut.path) + ".trace")
        check(run(uncut, SESSION, trace=(call, trace)).returncode == 0, "the uncut session failed")
        with open(trace) as traced:
            calls = [text for text in traced if call + "(" in text and "resumed>" not in text]
        os.unlink(trace)
        holding = [k + 1 for k, text in enumerate(calls) if line[0] in text]
        check(len(holding) >= line[1], "no such %s in the trace: %s" % (call, calls))
        when = holding[line[1] - 1]
        saved = files(uncut)
        check(run(uncut, b"3").returncode == 0, "the start after the uncut session failed")
        expected = files(uncut)
        expected_entries = entries_left(uncut)
    with club(second_names) as folder:
        killed = run(folder, SESSION, (call, when))
        check(killed.returncode != 0, "the session was not killed")
        check(os.path.exists(os.path.join(folder.path, JOURNAL)),
              "no journal after the kill (%r)" % killed.stderr[-300:])
        now = files(folder)
        state = (found(now[0], loaded[0], saved[0]), found(now[1], loaded[1], saved[1]))
        check(state == (films_found, members_found),
              "the next start finds films %s, members %s" % state)
        check(run(folder, b"3").returncode == 0, "the next start failed")
        check(files(folder) == expected, "the files are not the session's, once")
        check(entries_left(folder) == expected_entries,
              "left beside the files: %s" % entries_left(folder))
        if second_names:
            for name in (FILM_FILE, MEMBER_FILE):
                check(folder.read(name + ".second") == folder.read(name),
                      name + " lost its second name")


def main():
    if shutil.which("strace") is None:
        print("skipped: strace is not installed (tools/install-deps)")
        sys.exit(77)
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                           stderr=subprocess.PIPE)
    if probe.returncode != 0:
        print("skipped: strace may not trace here: %s" % probe.stderr.decode()[-200:])
        sys.exit(77)
    run_checks(*case_checks(CASES, run_case))


main()
