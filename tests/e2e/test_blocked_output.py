"""A terminal that stops reading what the program writes cannot hold the program: with its
output full, one SIGTERM, SIGINT or SIGHUP ends it with status 255, without saving, and its
terminal gets its modes back. The program runs on a pseudo-terminal of the test's own whose
other side is never read, so every write to it soon finds no room."""

import os
import pty
import select
import signal
import struct
import subprocess
import termios
import fcntl
import time

from videoklub_files import (SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder, case_checks, check,
                             film_file, member_file, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

# Generous: the program has to end well within this, even on a slow machine.
EXIT_TIMEOUT = 10.0
START_TIMEOUT = 10.0


def environment():
    variables = {k: v for k, v in os.environ.items()
                 if k not in ("VIDEOKLUB_CHARSET", "LC_CTYPE", "LANG")}
    variables["TERM"] = "xterm-256color"
    variables["LC_ALL"] = "C.UTF-8"
    return variables


def wait_for(condition, what, timeout=START_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s" % what)
        time.sleep(0.02)


def fill_output(slave_path):
    """Writes to the terminal until it takes no more: nobody reads its other side. The kernel
    moves written bytes on between its buffers a little later, so it is filled again until a
    pause makes no more room."""
    writer = os.open(slave_path, os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
    try:
        while True:
            taken = 0
            for piece in (4096, 1):
                while True:
                    try:
                        taken += os.write(writer, b"." * piece)
                    except BlockingIOError:
                        break
            if taken == 0:
                return
            time.sleep(0.1)
    finally:
        os.close(writer)


def run_case(name, number):
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before_files = folder.snapshot()
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        modes_before = termios.tcgetattr(slave)
        slave_path = os.ttyname(slave)
        process = subprocess.Popen([PROGRAM], cwd=folder.path, env=environment(),
                                   stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            # The program has taken the terminal and drawn its first screen.
            wait_for(lambda: not termios.tcgetattr(slave)[3] & termios.ECHO, "raw mode")
            wait_for(lambda: select.select([master], [], [], 0)[0], "the first screen")
            time.sleep(0.2)
            fill_output(slave_path)
            # Key 1 has the program draw the films menu, on a terminal without room for it.
            os.write(master, b"1")
            time.sleep(0.5)
            check(process.poll() is None, "%s: the program ended before the signal" % name)

            started = time.monotonic()
            os.kill(process.pid, number)
            try:
                status = process.wait(timeout=EXIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                raise AssertionError("%s: the program still runs %.0f s after one signal"
                                     % (name, EXIT_TIMEOUT))
            check(status == 255, "%s: exit status %d, wanted 255" % (name, status))
            check(termios.tcgetattr(slave) == modes_before,
                  "%s: the terminal's modes were not given back" % name)
            print("     %s: ended %.2f s after the signal" % (name, time.monotonic() - started))
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(master)
            os.close(slave)
        check(folder.data_snapshot() == before_files, "%s: the data files were changed" % name)


CASES = [
    ("SIGTERM with the output full", signal.SIGTERM),
    ("SIGINT with the output full", signal.SIGINT),
    ("SIGHUP with the output full", signal.SIGHUP),
]

run_checks(*case_checks(CASES, run_case))
