"""Runs a program in a tmux server of its own, on an 80x25 window, and looks at what it shows.

Every session has its own socket name and its own state folder, so tests may run side by side.
The program runs under a small bash wrapper that records the terminal modes (`stty -g`) before
and after it, its process id and its exit status. Only the session's own server is ever killed.

    with TmuxSession([program], cwd=folder) as session:
        session.wait_for_text("1. FILMOVI")
        session.send_literal("3")
        status = session.wait_exit()
"""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import uuid
from dataclasses import dataclass

DEFAULT_TIMEOUT = 10.0
POLL_INTERVAL = 0.02

# Variables of the test's own environment that must not reach tmux or the program.
_DROPPED_VARIABLES = ("TMUX", "TMUX_PANE", "VIDEOKLUB_CHARSET", "LC_CTYPE", "LANG")


def _tmux_environment():
    environment = {k: v for k, v in os.environ.items() if k not in _DROPPED_VARIABLES}
    # The tmux client needs a terminal type and a UTF-8 locale even when the test runs without
    # one (CI, cron); the program inside gets the locale from the server's environment.
    environment["TERM"] = "xterm-256color"
    environment["LC_ALL"] = "C.UTF-8"
    return environment


@dataclass(frozen=True)
class Cell:
    char: str
    fg: object  # None for the default, an int SGR colour (30-37, 90-97) or ("256", n)
    bg: object  # None for the default, an int SGR colour (40-47, 100-107) or ("256", n)
    bold: bool


def _closest_row(text, lines):
    """The row of the screen most like the text, for a wait that did not find it."""
    import difflib
    scored = [(difflib.SequenceMatcher(None, text, line.strip()).ratio(), number, line)
              for number, line in enumerate(lines, 1)]
    if not scored:
        return "no row on the screen"
    _, number, line = max(scored)
    return "no row shows %r; the row most like it, row %d:\n  got  |%s|" % (text, number, line)


class TmuxError(AssertionError):
    pass


class TmuxSession:
    """One program in one tmux server.

    argv: the program and its arguments. cwd: its working directory.
    prefix: shell commands run in the wrapper just before the program is exec'ed (for example
    "trap '' XFSZ; ulimit -f 20;"). after: shell commands run on the terminal once the program
    has ended, before its status is written (what a shell would print next). stdin: a file to
    read standard input from instead of the terminal. shield: the wrapper's own shell and
    the commands it runs after the program ignore the terminal's Ctrl-\\ (SIGQUIT), which the
    program itself gets with its default action, so that a test may type it up to the end.
    """

    def __init__(self, argv, cwd, prefix="", stdin=None, columns=80, rows=25, after="",
                 shield=False):
        self.argv = list(argv)
        self.cwd = cwd
        self.prefix = prefix
        self.after = after
        self.shield = shield
        self.stdin = stdin
        self.columns = columns
        self.rows = rows
        self.socket = "e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:10])
        self.state = tempfile.mkdtemp(prefix="videoklub-e2e-state-")
        self.environment = _tmux_environment()
        self.started = False

    # -- lifetime ---------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        wrapper = os.path.join(self.state, "wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(self._wrapper_script())
        # The server starts with a placeholder, so that the options are in force before the
        # program draws its first screen; then the program takes over the pane. From here on
        # close() kills the server, even when a later step of the start fails. A pane whose
        # process has ended stays: a respawn races the old process's end, and under load the
        # server otherwise closed the pane, and with it itself, before the new one took over.
        self.started = True
        self.tmux(
            "new-session", "-d", "-s", "main", "-x", str(self.columns), "-y", str(self.rows),
            "-c", self.cwd, "sleep 600", ";",
            "set", "-g", "status", "off", ";",
            "set", "-g", "default-size", "%dx%d" % (self.columns, self.rows), ";",
            "set", "-g", "window-size", "manual", ";",
            "set", "-g", "default-terminal", "screen", ";",
            "set", "-g", "escape-time", "0", ";",
            "set", "-g", "history-limit", "0", ";",
            "set", "-g", "remain-on-exit", "on",
        )
        size = self.display("#{window_width}x#{window_height}")
        expected = "%dx%d" % (self.columns, self.rows)
        if size != expected:
            raise TmuxError("tmux window is %s, wanted %s" % (size, expected))
        self.tmux("respawn-pane", "-k", "-t", "main", "-c", self.cwd,
                  "bash " + shlex.quote(wrapper))

    def run_again(self, argv=None, cwd=None):
        """Once the program has ended, runs a program (the same, unless argv is given) in the
        same server and pane, with a fresh record of its pid, status and terminal modes: a test
        that runs many short sessions pays for one server instead of one each."""
        if argv is not None:
            self.argv = list(argv)
        if cwd is not None:
            self.cwd = cwd
        for name in ("pid", "status", "stty_before", "stty_after", "output"):
            try:
                os.unlink(os.path.join(self.state, name))
            except FileNotFoundError:
                pass
        wrapper = os.path.join(self.state, "wrapper.sh")
        with open(wrapper, "w") as f:
            # The screen the last program left is cleared, so no wait is met by it.
            f.write("printf '\\033[H\\033[2J'\n" + self._wrapper_script())
        self.tmux("respawn-pane", "-k", "-t", "main", "-c", self.cwd,
                  "bash " + shlex.quote(wrapper))

    def close(self):
        if self.started:
            # Only this session's own server, by its socket name.
            subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "kill-server"],
                           env=self.environment, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.started = False
            # tmux leaves its socket file behind; this session's own is removed with it.
            socket_path = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"),
                                       "tmux-%d" % os.getuid(), self.socket)
            try:
                os.unlink(socket_path)
            except OSError:
                pass
        shutil.rmtree(self.state, ignore_errors=True)

    def _wrapper_script(self):
        state = shlex.quote(self.state)
        command = " ".join(shlex.quote(a) for a in self.argv)
        redirect = " < " + shlex.quote(self.stdin) if self.stdin else ""
        # The subshell writes its pid and execs the program, so the pid is the program's. The
        # status is written last and renamed into place, so a reader sees it whole; then the
        # wrapper stays, keeping the pane (its screen and cursor) as the program left it.
        shield, unshield = ("trap '' QUIT", "trap - QUIT") if self.shield else ("", "")
        return f"""{shield}
cd {shlex.quote(self.cwd)} || exit 99
stty -g > {state}/stty_before 2>&1
( {unshield}
  echo $BASHPID > {state}/pid.tmp && mv {state}/pid.tmp {state}/pid
  {self.prefix}
  exec {command} ){redirect}
status=$?
stty -g > {state}/stty_after 2>&1
{self.after}
echo $status > {state}/status.tmp && mv {state}/status.tmp {state}/status
exec sleep 600
"""

    # -- tmux -------------------------------------------------------------------------------

    def tmux(self, *args):
        result = subprocess.run(
            ["tmux", "-L", self.socket, "-f", "/dev/null", *args],
            env=self.environment, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise TmuxError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", "main", fmt).rstrip("\n")

    # -- keys and signals -------------------------------------------------------------------

    def send_literal(self, text):
        """Types the text as it stands."""
        self.tmux("send-keys", "-t", "main", "-l", text)

    def send_keys(self, *keys):
        """Sends tmux key names: Up, F1, Escape, C-c, M-n, Enter..."""
        self.tmux("send-keys", "-t", "main", *keys)

    def send_bytes(self, data):
        self.tmux("send-keys", "-t", "main", "-H", *("%02x" % b for b in data))

    def pid(self, timeout=DEFAULT_TIMEOUT):
        path = os.path.join(self.state, "pid")
        self._wait(lambda: os.path.exists(path), timeout, "the program's pid")
        with open(path) as f:
            return int(f.read())

    def signal(self, number):
        """Sends the signal to the program alone."""
        os.kill(self.pid(), number)

    def bytes_read(self):
        """How many bytes the program has read so far (files and terminal), from /proc."""
        with open("/proc/%d/io" % self.pid()) as f:
            for line in f:
                name, _, value = line.partition(":")
                if name == "rchar":
                    return int(value)
        raise TmuxError("no rchar in /proc/PID/io")

    def waits_for_a_key(self):
        """Whether the program sleeps in poll() (7 on x86-64) or ppoll() (271), as
        /proc/PID/syscall gives it; True where that cannot be read."""
        try:
            with open("/proc/%d/syscall" % self.pid()) as f:
                return f.read().split(" ")[0] in ("7", "271")
        except OSError:
            return True

    def wait_idle(self, bytes_wanted=0, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has read at least bytes_wanted bytes and sleeps waiting for
        input, three looks in a row (so a short look for a typed break is passed by)."""
        deadline = time.monotonic() + timeout
        steady = 0
        while steady < 3:
            if self.bytes_read() >= bytes_wanted and self.waits_for_a_key():
                steady += 1
            else:
                steady = 0
            if time.monotonic() > deadline:
                raise TmuxError("the program never took its keys; the screen:\n%s%s"
                                % (self._screen_dump(), self._status_note()))
            time.sleep(POLL_INTERVAL)

    def type_all(self, keys, timeout=DEFAULT_TIMEOUT):
        """Types the keys in one burst and waits until the program has read every byte of
        them and waits for the next key: the burst has been worked through."""
        read = self.bytes_read()
        self.send_literal(keys)
        self.wait_idle(read + len(keys.encode()), timeout)

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "main", "-x", str(columns), "-y", str(rows))

    def record_output(self):
        """From now on, every byte the program writes to the terminal is kept; output() gives
        them."""
        self.tmux("pipe-pane", "-t", "main", "-O", "cat >> " + shlex.quote(self._output_path()))

    def output(self):
        try:
            with open(self._output_path(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def settled_output(self, quiet_seconds=0.1, timeout=DEFAULT_TIMEOUT):
        """The recorded output once nothing more has come for quiet_seconds (the record lags a
        little behind the screen)."""
        deadline = time.monotonic() + timeout
        last = self.output()
        quiet_since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(POLL_INTERVAL)
            now = self.output()
            if now != last:
                last, quiet_since = now, time.monotonic()
            elif time.monotonic() - quiet_since >= quiet_seconds:
                return now
        raise TmuxError("the program's output never settled")

    def _output_path(self):
        return os.path.join(self.state, "output")

    # -- what the screen shows --------------------------------------------------------------

    def lines(self):
        """The screen's rows as text, padded with blanks to the pane's width (index 0 is row
        1). tmux leaves out cells that were erased rather than written."""
        width, height = (int(n) for n in self.display("#{pane_width} #{pane_height}").split())
        out = self.tmux("capture-pane", "-p", "-N", "-t", "main")
        return [line.ljust(width) for line in out.split("\n")[:height]]

    def text(self):
        return "\n".join(self.lines())

    def row(self, number):
        """Row `number`, 1-based."""
        return self.lines()[number - 1]

    def cells(self):
        """Rows of Cells (index [row-1][column-1]) from the coloured capture."""
        out = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "main")
        return parse_sgr_capture(out)[: self.current_rows()]

    def current_rows(self):
        return int(self.display("#{pane_height}"))

    def cursor(self):
        """The cursor as (column, row), 1-based."""
        x, y = self.display("#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def modes(self):
        """(cursor shown, auto-wrap on) as the terminal stands."""
        cursor, wrap = self.display("#{cursor_flag} #{wrap_flag}").split()
        return cursor == "1", wrap == "1"

    def title(self):
        return self.display("#{pane_title}")

    def wait_until(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        """Polls the screen until predicate(lines) is true; fails with the screen shown, and,
        when the predicate can say it (an `explain(lines)` of its own), the rows it looked
        for beside the rows it found."""
        explain = getattr(predicate, "explain", None)
        self._wait(lambda: predicate(self.lines()), timeout, what,
                   (lambda: explain(self.lines())) if explain else None)

    def wait_for_text(self, text, row=None, timeout=DEFAULT_TIMEOUT):
        """Waits until the text shows (on the given 1-based row, when one is given); fails
        with the row it looked at, or the row most like the text."""
        if row is None:
            self._wait(lambda: any(text in line for line in self.lines()), timeout, repr(text),
                       lambda: _closest_row(text, self.lines()))
        else:
            def found():
                lines = self.lines()
                return ("row %d:\n  got  |%s|\n  want %r in it"
                        % (row, lines[row - 1] if len(lines) >= row else "<missing>", text))
            self._wait(lambda: (lambda lines: len(lines) >= row and text in lines[row - 1])(
                self.lines()), timeout, "%r on row %d" % (text, row), found)

    def _wait(self, condition, timeout, what, differed=None):
        deadline = time.monotonic() + timeout
        while True:
            if condition():
                return
            if time.monotonic() > deadline:
                difference = ""
                if differed is not None:
                    try:
                        difference = "\nwhat differed:\n%s" % differed()
                    except TmuxError as error:
                        difference = "\n(what differed is not known: %s)" % error
                raise TmuxError("timed out waiting for %s%s\nthe screen:\n%s%s"
                                % (what, difference, self._screen_dump(), self._status_note()))
            time.sleep(POLL_INTERVAL)

    def _screen_dump(self):
        try:
            return "\n".join("%2d|%s|" % (i + 1, line) for i, line in enumerate(self.lines()))
        except TmuxError as error:
            return "(no screen: %s)" % error

    def _status_note(self):
        status = self.exit_status()
        return "" if status is None else "\n(the program has ended with status %d)" % status

    # -- the end ----------------------------------------------------------------------------

    def exit_status(self):
        """The program's exit status, or None while it runs."""
        path = os.path.join(self.state, "status")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return int(f.read())

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        self._wait(lambda: self.exit_status() is not None, timeout, "the program to end")
        return self.exit_status()

    def stty(self):
        """(before, after) of `stty -g`; after is None until the program has ended."""
        def read(name):
            path = os.path.join(self.state, name)
            if not os.path.exists(path):
                return None
            with open(path) as f:
                return f.read().strip()
        return read("stty_before"), read("stty_after")


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[A-Za-z]|\][^\x07]*\x07|.)")


def parse_sgr_capture(text):
    """Turns the output of `capture-pane -e` into rows of Cells. tmux sends only the changes
    of the colours, and they carry over from one line to the next."""
    fg, bg, bold = None, None, False
    rows = [[]]
    position = 0
    while position < len(text):
        character = text[position]
        if character == "\x1b":
            match = _SGR.match(text, position)
            if match:
                fg, bg, bold = _apply_sgr(match.group(1), fg, bg, bold)
                position = match.end()
                continue
            other = _OTHER_ESCAPE.match(text, position)
            position = other.end() if other else position + 1
            continue
        if character == "\n":
            rows.append([])
        else:
            rows[-1].append(Cell(character, fg, bg, bold))
        position += 1
    return rows


def _apply_sgr(parameters, fg, bg, bold):
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", parameters)] if parameters else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            fg, bg, bold = None, None, False
        elif code == 1:
            bold = True
        elif code == 22:
            bold = False
        elif 30 <= code <= 37 or 90 <= code <= 97:
            fg = code
        elif code == 39:
            fg = None
        elif 40 <= code <= 47 or 100 <= code <= 107:
            bg = code
        elif code == 49:
            bg = None
        elif code in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                value = ("256", codes[i + 2])
                i += 2
            elif codes[i + 1] == 2 and i + 4 < len(codes):
                value = ("rgb", tuple(codes[i + 2:i + 5]))
                i += 4
            else:
                value = None
            if code == 38:
                fg = value
            else:
                bg = value
        i += 1
    return fg, bg, bold
