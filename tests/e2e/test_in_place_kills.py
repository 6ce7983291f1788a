"""Real kills of an end of work that writes both data files in place, with no journal: the data
folder takes no new file (read-only, its files writable; the program runs as the user nobody
when the tests run as root, who may write any folder), so no journal and no file beside the old
one can be made. The real program, its keys from a pipe, changes a film and enrols a member in
a register larger than one write, and gets a real SIGKILL from the kernel at an exact system call
of its end of work (strace injects the signal as the call is entered, so the call is never
made), found in a trace of the uncut session: the mark that a file is not whole (its first
ftruncate) and its flush, the first write into each file and a middle one into the member file,
the cut to the new length (the second ftruncate), the flush after it.

After each kill each data file is as it was, as the save meant it, or no whole number of records
long; never a mixture of both that ends with a whole record. The export of each file, the check
and the next start take a whole file as it is and refuse a cut one, with the start's status
(100) and its line that the file ends inside a record (the start: that it is cut short). Each
case runs RUNS times."""

import os
import shutil
import subprocess
import sys

from videoklub_files import (FILM_FILE, JOURNAL, MEMBER_FILE, MEMBER_RECORD_SIZE, WorkFolder,
                             as_ordinary_user, case_checks, check, member_file,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
MAKE_DEMO = os.path.join(os.path.dirname(PROGRAM), "videoklub_make_demo_club")
FILM_RECORD_SIZE = 340
RUNS = 2

# A film changed (slot 1), a member enrolled, the end of work.
SESSION = (b"162\rx" + b"n-9\rnovi naslov\rNeko\rt\ry" + b"7" +
           b"21Novi Clan\r55\rx" + b"8" + b"3")
# More members than one write of the save takes (about 1 MiB), so the member file is written
# in three.
MEMBERS = member_file([("Clan %d" % n, 1000 + n) for n in range(1000)])
CALLS = "write,ftruncate,fsync,fdatasync"

# (what, system call, the data file it is made on and which such call on that file, films
# found, members found): old (as loaded), new (as the save meant it), or cut (no whole number
# of records long).
CASES = [
    ("before the film file's mark", "ftruncate", FILM_FILE, 1, "old", "old"),
    ("before the film file's mark is flushed", "fdatasync", FILM_FILE, 1, "cut", "old"),
    ("before the first write into the film file", "write", FILM_FILE, 1, "cut", "old"),
    ("before the film file's cut to length", "ftruncate", FILM_FILE, 2, "cut", "old"),
    ("before the film file's flush after the cut", "fsync", FILM_FILE, 1, "new", "old"),
    ("before the member file's mark", "ftruncate", MEMBER_FILE, 1, "new", "old"),
    ("before the first write into the member file", "write", MEMBER_FILE, 1, "new", "cut"),
    ("before a middle write into the member file", "write", MEMBER_FILE, 2, "new", "cut"),
    ("before the member file's cut to length", "ftruncate", MEMBER_FILE, 2, "new", "cut"),
    ("before the member file's flush after the cut", "fsync", MEMBER_FILE, 1, "new", "new"),
]


class ReadOnlyClub(WorkFolder):
    """The demo club's films and a register of 1,000 members in a folder that takes no new
    file, its files writable by the program's user."""

    def __init__(self):
        super().__init__(films=None, members=None)
        subprocess.run([MAKE_DEMO, self.path], check=True, stdout=subprocess.DEVNULL)
        self.write(MEMBER_FILE, MEMBERS)
        for name in (FILM_FILE, MEMBER_FILE):
            os.chmod(os.path.join(self.path, name), 0o666)
        os.chmod(self.path, 0o555)

    def __exit__(self, *exc):
        os.chmod(self.path, 0o755)
        return super().__exit__(*exc)

    def files(self):
        return self.read(FILM_FILE), self.read(MEMBER_FILE)


def environment(traced):
    env = dict(os.environ)
    # The leak checker of a sanitizer build cannot run in a traced process.
    if traced:
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


def run(club, arguments, keys=b"", strace=()):
    command = list(strace) + as_ordinary_user([PROGRAM, *arguments])
    return subprocess.run(command, cwd=club.path, input=keys, timeout=60,
                          env=environment(bool(strace)), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)


def traced_session():
    """The numbers, per system call, of the calls the uncut session makes on each data file
    (each call counted among all calls of its kind, as strace's injection counts them), the
    files as loaded and as saved."""
    with ReadOnlyClub() as club:
        loaded = club.files()
        trace = club.path + ".trace"
        try:
            done = run(club, [], SESSION,
                       ["strace", "-f", "-y", "-qq", "-s", "0", "-o", trace, "-e",
                        "trace=" + CALLS])
            check(done.returncode == 0, "the uncut session failed: %r" % done.stderr[-300:])
            with open(trace) as traced:
                lines = [line for line in traced if "resumed>" not in line]
        finally:
            if os.path.exists(trace):
                os.unlink(trace)
        check(not os.path.exists(os.path.join(club.path, JOURNAL)), "a journal was made")
        saved = club.files()
    calls = {}
    for call in CALLS.split(","):
        ofCall = [line for line in lines if line.split(None, 1)[-1].startswith(call + "(")]
        for name in (FILM_FILE, MEMBER_FILE):
            calls[(call, name)] = [k + 1 for k, line in enumerate(ofCall)
                                   if "/%s>" % name in line]
    check(len(calls[("write", MEMBER_FILE)]) >= 3,
          "the member file was written in %d writes" % len(calls[("write", MEMBER_FILE)]))
    return calls, loaded, saved


def found(now, loaded, saved, record_size):
    if len(now) % record_size != 0:
        return "cut"
    check(now in (loaded, saved), "a file of whole records that is neither old nor new")
    return "old" if now == loaded else "new"


def check_refused(result, name, what):
    error = result.stderr.decode(errors="replace")
    check(result.returncode == 100, "%s: status %d, not 100\n%s" % (what, result.returncode, error))
    check("%s: it ends inside a record" % name in error, "%s: no line that %s is cut:\n%s"
          % (what, name, error))
    check(result.stdout.startswith(b"Runtime error 100 at ") or what != "the start",
          "%s: no report line: %r" % (what, result.stdout[-200:]))


def run_case(what, call, name, which, films_found, members_found):
    calls = CALLS_MADE[(call, name)]
    check(len(calls) >= which, "no %s #%d of %s in the trace" % (call, which, name))
    when = calls[which - 1]
    for attempt in range(RUNS):
        with ReadOnlyClub() as club:
            killed = run(club, [], SESSION,
                         ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                          "inject=%s:signal=SIGKILL:when=%d" % (call, when)])
            check(killed.returncode != 0, "run %d: the session was not killed" % attempt)
            now = club.files()
            state = (found(now[0], LOADED[0], SAVED[0], FILM_RECORD_SIZE),
                     found(now[1], LOADED[1], SAVED[1], MEMBER_RECORD_SIZE))
            check(state == (films_found, members_found),
                  "run %d: films %s, members %s" % ((attempt,) + state))
            check(sorted(os.listdir(club.path)) == sorted([FILM_FILE, MEMBER_FILE]),
                  "run %d: beside the files: %s" % (attempt, os.listdir(club.path)))
            for name_, state_, which_ in ((FILM_FILE, state[0], "films"),
                                          (MEMBER_FILE, state[1], "members")):
                exported = run(club, ["--export", which_])
                if state_ == "cut":
                    check_refused(exported, name_, "the export of " + which_)
                    check(exported.stdout == b"", "the export of a cut file wrote a CSV")
                else:
                    check(exported.returncode == 0, "run %d: the export of %s: status %d %r"
                          % (attempt, which_, exported.returncode, exported.stderr[-300:]))
            checked = run(club, ["--check"])
            first_cut = next((n for n, s in ((FILM_FILE, state[0]), (MEMBER_FILE, state[1]))
                              if s == "cut"), None)
            if first_cut:
                check_refused(checked, first_cut, "the check")
            else:
                check(checked.returncode in (0, 1), "run %d: the check: status %d %r"
                      % (attempt, checked.returncode, checked.stderr[-300:]))
            check(club.files() == now, "run %d: the export or the check wrote" % attempt)
            start = run(club, [], b"3")
            if first_cut:
                check(start.returncode == 100, "run %d: the next start: status %d"
                      % (attempt, start.returncode))
                check(start.stdout.startswith(b"Runtime error 100 at "),
                      "run %d: the next start's report: %r" % (attempt, start.stdout[-200:]))
                hint = start.stderr.decode(errors="replace")
                check("%s in %s is cut short" % (first_cut, club.path) in hint,
                      "run %d: the next start's hint:\n%s" % (attempt, hint))
                check(club.files() == now, "run %d: the refusing start wrote" % attempt)
            else:
                check(start.returncode == 0, "run %d: the next start: status %d %r"
                      % (attempt, start.returncode, start.stderr[-300:]))


def main():
    if shutil.which("strace") is None:
        print("skipped: strace is not installed (tools/install-deps)")
        sys.exit(77)
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], stderr=subprocess.PIPE)
    if probe.returncode != 0:
        print("skipped: strace may not trace here: %s" % probe.stderr.decode()[-200:])
        sys.exit(77)
    if os.geteuid() == 0 and shutil.which("setpriv") is None:
        print("skipped: setpriv is not installed, and root may write any folder")
        sys.exit(77)
    global CALLS_MADE, LOADED, SAVED
    CALLS_MADE, LOADED, SAVED = traced_session()
    run_checks(*case_checks(CASES, run_case))


main()
