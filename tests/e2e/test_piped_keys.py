"""Keys from a file or a pipe instead of a terminal: they are taken as typed, and when they run
out before the end of work the program ends with 255 and saves nothing. With the screen on a
terminal all the same, that terminal is given back as it was. However many keys stand in the
pipe, none is lost: scripts of 1 KB to 1,000 KB of enrolments, rentals and returns leave the
files the club's own bookkeeping expects, the same as the same keys written into the pipe one
command at a time, each once the program has read the one before."""

import array
import fcntl
import os
import random
import shlex
import subprocess
import termios
import time

from tmux_session import TmuxSession

from videoklub_files import (FILM_FILE, MEMBER_FILE, SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder,
                             case_checks, check, film_file, films_in, member_file, members_in,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

FAREWELL = b"********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********"


def run(folder, keys):
    """Runs the program with the keys as its standard input (None: /dev/null)."""
    return subprocess.run([PROGRAM], cwd=folder.path, timeout=20,
                          input=keys, stdin=subprocess.DEVNULL if keys is None else None,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


# (name, keys, exit status, saved)
CASES = [
    ("key 3 alone", b"3", 0, True),
    ("through both menus, then 3", b"17283", 0, True),
    ("input of nothing (/dev/null)", None, 255, False),
    ("keys ending inside the members menu", b"12", 255, False),
]


def run_case(name, keys, status, saved):
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = folder.snapshot()
        result = run(folder, keys)
        check(result.returncode == status, "%s: exit status %d, wanted %d; stderr %r"
              % (name, result.returncode, status, result.stderr[-300:]))
        if saved:
            check(FAREWELL in result.stdout, "%s: no farewell line in the output" % name)
            films = folder.read(FILM_FILE)
            check(len(films) == 10200, "%s: Filmovi.dat holds %d bytes" % (name, len(films)))
            check(films_in(films)[:3] == SAMPLE_FILMS, "%s: films saved as %s"
                  % (name, films_in(films)[:3]))
            check(members_in(folder.read(MEMBER_FILE)) == list(reversed(SAMPLE_MEMBERS)),
                  "%s: members saved as %s" % (name, members_in(folder.read(MEMBER_FILE))))
        else:
            check(FAREWELL not in result.stdout, "%s: the farewell line was shown" % name)
            check(folder.data_snapshot() == before, "%s: the data files were changed" % name)


# (name, the keys in the file, exit status, saved)
TERMINAL_CASES = [
    ("key 3 from a file, the screen on a terminal", b"3", 0, True),
    ("an empty file of keys, the screen on a terminal", b"", 255, False),
]

MARK = "after-the-program"


def run_terminal_case(name, keys, status, saved):
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = folder.snapshot()
        keys_file = os.path.join(folder.path, "..", os.path.basename(folder.path) + ".keys")
        with open(keys_file, "wb") as f:
            f.write(keys)
        # What the shell writes after the program shows the colours it was left with.
        script = '%s < %s; status=$?; printf "\\n%s"; exit $status' % (
            shlex.quote(PROGRAM), shlex.quote(keys_file), MARK)
        try:
            with TmuxSession(["bash", "-c", script], cwd=folder.path) as session:
                got = session.wait_exit()
                session.wait_for_text(MARK, timeout=5)
                check(got == status, "%s: exit status %d, wanted %d" % (name, got, status))
                if saved:
                    check(session.row(1).rstrip() == FAREWELL.decode(),
                          "%s: row 1 is %r" % (name, session.row(1)))
                marks = [row for row in session.cells()
                         if "".join(c.char for c in row).startswith(MARK)]
                colours = {(c.fg, c.bg) for c in marks[0][:len(MARK)]} if marks else None
                check(session.modes() == (True, True) and colours == {(None, None)},
                      "%s: the terminal is not given back: (cursor shown, auto-wrap on) is %s, "
                      "text written after the program has the colours %s, wanted the "
                      "terminal's own" % (name, session.modes(), colours))
        finally:
            os.unlink(keys_file)
        if saved:
            check(len(folder.read(FILM_FILE)) == 10200, "%s: films not saved" % name)
        else:
            check(folder.data_snapshot() == before, "%s: the data files were changed" % name)


# A catalogue of thirty films on the shelf, for the scripts to rent.
SHELF_FILMS = [("FILM %02d" % n, "Glumac %d" % n, "ADKST"[n % 5], "S", "K-%d" % n)
               for n in range(1, 31)]
MOST_MEMBERS = 200
NO_SUCH_CARD = 9999


def club_script(size, seed, retyped):
    """The keys of about `size` bytes of member commands, one string per command, and what the
    club holds after them: {card: (status, titles)} and {title: on the shelf}. Enrolments up to
    MOST_MEMBERS members, rentals of one film (by its title in either case), returns, and now
    and then a card no member holds. A share `retyped` of the answers is first typed wrong, up
    to 120 letters, and erased with Backspace or Escape."""
    choose = random.Random(seed)

    def typed(answer):
        if choose.random() >= retyped:
            return answer + b"\r"
        wrong = bytes(choose.choice(b"abcdefghijklmnopqrstuvwxyz ") for _ in
                      range(choose.randint(1, 120)))
        erased = b"\x7f" * len(wrong) if choose.random() < 0.5 else b"\x1b"
        return wrong + erased + answer + b"\r"

    members = {}
    shelf = {film[0]: True for film in SHELF_FILMS}
    commands = [b"2"]
    size_so_far = 1
    next_card = 100
    while size_so_far < size:
        kind = choose.random()
        if kind < 0.25 and len(members) < MOST_MEMBERS:
            card = next_card
            next_card += 1
            command = b"1" + typed(b"Clan %d" % card) + typed(b"%d" % card) + b"x"
            members[card] = ["D", []]
        elif not members:
            continue
        else:
            renting = kind < 0.65
            card = choose.choice(list(members)) if choose.random() < 0.95 else NO_SUCH_CARD
            member = members.get(card)
            command = (b"4" if renting else b"5") + typed(b"%d" % card)
            if renting:
                if member is not None and member[0] == "D":
                    title = choose.choice(list(shelf))
                    command += typed((title.lower() if choose.random() < 0.5 else title)
                                     .encode()) + b"n\r"
                    if shelf[title]:
                        shelf[title] = False
                        member[0] = "N"
                        member[1].append(title)
                command += b"x"
            else:
                # The card shown, then the return or the message that there is no debt.
                command += b"x" if member is None else b"xx"
                if member is not None and member[0] == "N":
                    for title in member[1]:
                        shelf[title] = True
                    member[0], member[1] = "D", []
        commands.append(command)
        size_so_far += len(command)
    commands.append(b"83")
    return commands, {card: (m[0], tuple(m[1])) for card, m in members.items()}, shelf


def waiting_in_pipe(fd):
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return count[0]


def run_in_one_go(folder, commands):
    """Every key written into the pipe at once, as fast as the pipe takes them."""
    result = subprocess.run([PROGRAM], cwd=folder.path, input=b"".join(commands),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=280)
    return result.returncode


def run_one_command_at_a_time(folder, commands):
    """Each command's keys written once the program has read all of the keys before them."""
    process = subprocess.Popen([PROGRAM], cwd=folder.path, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    fd = process.stdin.fileno()
    for command in commands:
        os.write(fd, command)
        while waiting_in_pipe(fd) > 0:
            time.sleep(0.00002)
    process.stdin.close()
    return process.wait(timeout=280)


def check_club(name, films, members, expected_members, shelf):
    """The files hold every member the script enrolled, with the status and the titles its
    rentals and returns left, and every film's status."""
    saved = {card: (status, titles) for _, card, titles, _, status in members_in(members)}
    differing = sorted(card for card in set(saved) | set(expected_members)
                       if saved.get(card) != expected_members.get(card))
    check(not differing, "%s: %d members saved, %d expected; card %s is saved as %s, expected "
          "%s" % (name, len(saved), len(expected_members), differing[:1],
                  [saved.get(c) for c in differing[:1]],
                  [expected_members.get(c) for c in differing[:1]]))
    statuses = {title: status for title, _, _, status, _ in films_in(films) if title}
    wanted = {title: "S" if on_shelf else "Z" for title, on_shelf in shelf.items()}
    check(statuses == wanted, "%s: the films' statuses %s, expected %s" % (name, statuses, wanted))


def check_piped_script(name, kilobytes, retyped):
    commands, expected_members, shelf = club_script(kilobytes * 1024, kilobytes, retyped)
    saved = []
    for how, run in (("in one go", run_in_one_go),
                     ("one command at a time", run_one_command_at_a_time)):
        with WorkFolder(film_file(SHELF_FILMS), b"") as folder:
            started = time.monotonic()
            status = run(folder, commands)
            check(status == 0, "%s %s: exit status %d" % (name, how, status))
            saved.append((folder.read(FILM_FILE), folder.read(MEMBER_FILE)))
            print("%s %s: %d commands in %.1f s" % (name, how, len(commands),
                                                    time.monotonic() - started))
    check_club(name + " in one go", saved[0][0], saved[0][1], expected_members, shelf)
    check(saved[0] == saved[1], "%s: the files differ from those of the same keys written "
          "one command at a time" % name)


# (name, kilobytes of keys, the share of the answers first typed wrong and erased): the largest
# script is mostly keys typed and erased, so that it runs a few thousand commands, not a
# hundred thousand.
PIPED_SCRIPTS = [("%d KB of enrolments, rentals and returns" % kilobytes, kilobytes, retyped)
                 for kilobytes, retyped in ((1, 0.0), (4, 0.1), (8, 0.2), (64, 0.3), (1000, 1.0))]


run_checks(*case_checks(CASES, run_case), *case_checks(TERMINAL_CASES, run_terminal_case),
           *case_checks(PIPED_SCRIPTS, check_piped_script))
