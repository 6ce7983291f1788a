"""Every way out gives the terminal back whole: keys typed behind key 3 never reach the shell,
a signal outside those the program answers by name still gives the modes back first, a SIGTERM,
SIGINT or SIGHUP in the start, before the terminal's handlers stand, is the break (255), a heap
that runs out at the start or during a command is the heap stop (203), and a break typed behind
a paste of 5,000 keys is seen at once."""

import concurrent.futures
import os
import signal
import subprocess
import time

from tmux_session import TmuxSession
from videoklub_files import (SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder, case_checks, check,
                             film_file, member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

with open(PROGRAM, "rb") as _program:
    # The sanitizers' allocator never hands back a failed allocation: the memory limits mean
    # nothing to that build.
    UNDER_ASAN = b"__asan_init" in _program.read()


def sample_folder():
    return WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS))


def test_keys_typed_behind_key_3_do_not_reach_the_shell():
    # A register large enough that the save takes a while, so that keys typed behind the 3
    # wait in the terminal while the program writes the files.
    members = member_file([("Clan %d" % i, i % 30000 + 1) for i in range(60000)])
    with WorkFolder(film_file(SAMPLE_FILMS), members) as folder:
        after = "read -r -t 1 line; echo \"shell read: [$line]\""
        with TmuxSession([PROGRAM], cwd=folder.path, after=after) as session:
            session.wait_for_text("3. KRAJ RADA")
            # Typed at once behind the 3, while the files are written; what is typed after the
            # program has ended is the shell's, and is not typed here.
            session.send_literal("3")
            session.send_literal("touch x")
            session.send_keys("Enter")
            # The wrapper's shell reads a line for a second after the program, then the status
            # is written.
            check(session.wait_exit() == 0, "exit status %s" % session.exit_status())
            check("shell read: []" in session.text(), "the shell read keys typed to the "
                  "program:\n" + session.text())
            check(not os.path.exists(os.path.join(folder.path, "x")), "the shell ran a command")
            before, after_modes = session.stty()
            check(before == after_modes, "terminal modes not given back")


def test_ctrl_backslash_during_the_end_of_work_is_no_signal_that_ends_it():
    members = member_file([("Clan %d" % i, i % 30000 + 1) for i in range(60000)])
    with WorkFolder(film_file(SAMPLE_FILMS), members) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path, shield=True) as session:
            session.wait_for_text("3. KRAJ RADA")
            session.send_literal("3")
            # Ctrl-\ again and again, while the files are written, as the terminal is given
            # back and until the program has ended.
            deadline = time.monotonic() + 20
            while session.exit_status() is None and time.monotonic() < deadline:
                session.send_keys("C-\\")
            check(session.exit_status() == 0, "exit status %s" % session.exit_status())
            before, after = session.stty()
            check(before == after, "terminal modes not given back")


def ending_signal_gives_the_terminal_back(name, number):
    with sample_folder() as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            session.wait_for_text("3. KRAJ RADA")
            session.send_literal("1")
            session.wait_for_text("7. NAZAD")
            session.signal(number)
            status = session.wait_exit()
            check(status == 128 + number, "%s: exit status %s, wanted %d"
                  % (name, status, 128 + number))
            before, after = session.stty()
            check(before == after, "%s: terminal modes not given back: %s / %s"
                  % (name, before, after))
            check(session.modes() == (True, True), "%s: cursor shown, auto-wrap on: %s"
                  % (name, session.modes()))


# Terminating signals the program has no answer of its own for.
ENDING_SIGNALS = [
    ("SIGPWR", signal.SIGPWR),
    ("SIGSTKFLT", signal.SIGSTKFLT),
    ("SIGIO", signal.SIGIO),
    ("SIGRTMIN", signal.SIGRTMIN),
    ("SIGRTMIN+5", signal.SIGRTMIN + 5),
    ("SIGRTMAX", signal.SIGRTMAX),
    ("SIGUSR1", signal.SIGUSR1),
    ("SIGALRM", signal.SIGALRM),
]


def signal_mask(pid, field):
    """The set of signals in a line of /proc/PID/status (SigBlk, SigCgt), as a number."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1], 16)
    raise RuntimeError("no %s in /proc/%d/status" % (field, pid))


def full_pipe():
    """A pipe whose buffer is full, and how many bytes fill it: the first write to it waits
    until the other end reads."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    filled = 0
    try:
        while True:
            filled += os.write(write_end, b"x" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return read_end, write_end, filled


def signal_during_the_start(name, number, wanted):
    # The program's first step holds every signal until the terminal's handlers stand. The
    # start is stopped at a point of its own before them: an earlier session's journal that is
    # no journal is set aside and said so on standard error, a full pipe, where the program
    # waits until the pipe is read. The signal sent there waits for the handlers; then the
    # pipe is read, and the signal ends the program as it would at any later time.
    with sample_folder() as folder:
        with open(os.path.join(folder.path, ".videoklub-journal"), "wb") as journal:
            journal.write(b"no journal at all")
        read_end, write_end, filled = full_pipe()
        process = subprocess.Popen(
            [PROGRAM], cwd=folder.path, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=write_end, preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_SETMASK, []))
        os.close(write_end)
        try:
            # Until the program's first step has run: before it the system is still loading
            # the program, and a signal then is out of the program's reach.
            bit = 1 << (number - 1)
            program = os.path.realpath(PROGRAM)
            deadline = time.monotonic() + 30
            while not (os.path.realpath("/proc/%d/exe" % process.pid) == program
                       and signal_mask(process.pid, "SigBlk") & bit):
                check(process.poll() is None and time.monotonic() < deadline,
                      "%s: the program never held the signal from its first step (status %s)"
                      % (name, process.poll()))
                time.sleep(0.001)
            check(not signal_mask(process.pid, "SigCgt") & bit,
                  "%s: the handler stood before the start had said a word" % name)
            process.send_signal(number)
            # The pipe read beside the wait, so that a program that never ends is killed.
            with os.fdopen(read_end, "rb") as pipe:
                reader = concurrent.futures.ThreadPoolExecutor(1).submit(pipe.read)
                try:
                    status = process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    status = "none: it went on running"
                    process.kill()
                said = reader.result()[filled:]
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stdin.close()
        check(b"the journal of an earlier session was not applied" in said,
              "%s: standard error: %r" % (name, said[-300:]))
        check(status == wanted, "%s: exit status %s, wanted %s" % (name, status, wanted))


# (signal, its number, the status the start ends with: negative where it dies of the signal)
SIGNALS_DURING_THE_START = [
    ("SIGTERM in the start", signal.SIGTERM, 255),
    ("SIGINT in the start", signal.SIGINT, 255),
    ("SIGHUP in the start", signal.SIGHUP, 255),
    ("SIGUSR1 in the start, which the program has no answer of its own for", signal.SIGUSR1,
     -signal.SIGUSR1),
]


def run_limited(folder, limit_kb, keys):
    def limit():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (limit_kb * 1024, limit_kb * 1024))
    process = subprocess.run([PROGRAM], cwd=folder.path, input=keys, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=limit, timeout=30)
    return process.returncode, process.stdout, process.stderr


def test_a_heap_that_runs_out_is_the_heap_stop():
    if UNDER_ASAN:
        return
    # The start alone, and enrolling a member, at every limit from too little to enough. Below
    # some limit the system cannot even start the program: its loader or the C library's own
    # start gives up (127), or the process dies before its first instruction (SIGSEGV); from
    # the first limit the program itself runs at, it ends in 0 or the heap stop.
    for what, keys in (("the start", b"3"), ("enrolling a member", b"21Novi Clan\r99\rx83")):
        outcomes = {}
        with sample_folder() as folder:
            for limit_kb in range(1000, 12000, 50):
                status, out, err = run_limited(folder, limit_kb, keys)
                not_started = status == -signal.SIGSEGV or (status == 127 and (
                    b"error while loading shared libraries" in err
                    or b"cannot allocate TLS data structures" in err
                    or b"Fatal glibc error" in err))
                if not_started and not outcomes:
                    continue
                check(status in (0, 203), "%s under %d KB: status %d, %r %r"
                      % (what, limit_kb, status, out[-200:], err[-200:]))
                if status == 203:
                    check(b"Runtime error 203 at " in out, "%s under %d KB: the report: %r"
                          % (what, limit_kb, out[-200:]))
                outcomes.setdefault(status, limit_kb)
        check(set(outcomes) == {0, 203}, "%s: only %s seen" % (what, outcomes))
    # On a terminal, the heap stop gives the modes back.
    with sample_folder() as folder:
        lowest = None
        for limit_kb in range(1000, 12000, 50):
            status = run_limited(folder, limit_kb, b"3")[0]
            if status == 0:
                break
            if status == 203:
                lowest = limit_kb
        with TmuxSession([PROGRAM], cwd=folder.path,
                         prefix="ulimit -v %d;" % lowest) as session:
            check(session.wait_exit() == 203, "status %s under %d KB on a terminal"
                  % (session.exit_status(), lowest))
            check("Runtime error 203 at " in session.text(), "the screen:\n" + session.text())
            before, after = session.stty()
            check(before == after, "terminal modes not given back")


def test_a_break_behind_a_long_paste_is_seen_at_once():
    with sample_folder() as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            session.wait_for_text("3. KRAJ RADA")
            session.send_literal("2")
            session.wait_for_text("8. NAZAD")
            session.send_literal("7")
            session.wait_for_text("da promenite :")
            session.send_literal("1")
            session.send_keys("Enter")
            session.wait_for_text("Pritisnite neki taster")
            session.send_literal("x")
            session.wait_for_text("Unesite novo prezime i ime :")
            session.send_literal("Novo Ime")
            session.send_keys("Enter")
            session.wait_for_text("Unesite nove filmove :")
            session.send_literal("NEMA TAKVOG")
            session.send_keys("Enter")
            # The message about a title that names no film stands for 50 seconds.
            session.wait_for_text("ne postoji u evidenciji")
            for _ in range(10):
                session.send_literal("a" * 500)
            started = time.monotonic()
            session.send_keys("C-c")
            status = session.wait_exit(timeout=40)
            took = time.monotonic() - started
            check(status == 255, "exit status %s" % status)
            # Well short of the 50 seconds the message stands, however slow the machine.
            check(took < 10, "the break took %.1f s" % took)
            print("the break after 5,000 pasted keys ended the program in %.2f s" % took)
            before, after = session.stty()
            check(before == after, "terminal modes not given back")


run_checks(test_keys_typed_behind_key_3_do_not_reach_the_shell,
           test_ctrl_backslash_during_the_end_of_work_is_no_signal_that_ends_it,
           *case_checks(ENDING_SIGNALS, ending_signal_gives_the_terminal_back),
           *case_checks(SIGNALS_DURING_THE_START, signal_during_the_start),
           test_a_heap_that_runs_out_is_the_heap_stop,
           test_a_break_behind_a_long_paste_is_seen_at_once)
