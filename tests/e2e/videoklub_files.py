"""The two data files of the club, built and read from their record layouts, and the small
things every end-to-end test needs: a folder to run in and a look at what it holds.

Filmovi.dat: 340-byte records, one per slot of the 30-slot catalogue.
    0 title length, 1..40 title; 41 actors length, 42..81 actors; 82 genre; 83 status;
    84 catalogue-number length, 85..339 catalogue number.
Clanovi.dat: 2590-byte records, one per member, little-endian integers.
    0 name length, 1..20 name; 21 card number (int16); 23 ten title slots of 256 bytes
    (length byte + 255 characters); 2583 day, 2585 month, 2587 year (int16); 2589 status.
"""

import os
import shutil
import struct
import sys
import tempfile

FILM_FILE = "Filmovi.dat"
MEMBER_FILE = "Clanovi.dat"
# Where the end of work keeps each day's files: Kopije/YYYY-MM-DD/.
BACKUP_FOLDER = "Kopije"
FILM_RECORD_SIZE = 340
FILM_SLOTS = 30
MEMBER_RECORD_SIZE = 2590


def _bounded(text, width):
    data = text.encode("cp437")
    assert len(data) <= width, (text, width)
    return bytes([len(data)]) + data + bytes(width - len(data))


def film_record(title="", actors="", genre=" ", status=" ", number=""):
    record = (_bounded(title, 40) + _bounded(actors, 40) + genre.encode() + status.encode()
              + _bounded(number, 255))
    assert len(record) == FILM_RECORD_SIZE
    return record


def film_file(films):
    """A whole catalogue as the program saves it: the films, then empty slots up to 30."""
    records = [film_record(*film) for film in films]
    records += [film_record()] * (FILM_SLOTS - len(records))
    return b"".join(records)


def films_in(data):
    """(title, actors, genre, status, number) of every slot of a film file."""
    def text(record, offset):
        return record[offset + 1:offset + 1 + record[offset]].decode("cp437")
    films = []
    for start in range(0, len(data) - FILM_RECORD_SIZE + 1, FILM_RECORD_SIZE):
        record = data[start:start + FILM_RECORD_SIZE]
        films.append((text(record, 0), text(record, 41), chr(record[82]), chr(record[83]),
                      text(record, 84)))
    return films


def member_record(name, card, titles=(), date=(0, 0, 0), status="D"):
    slots = list(titles) + [""] * (10 - len(titles))
    record = (_bounded(name, 20) + struct.pack("<h", card)
              + b"".join(_bounded(t, 255) for t in slots)
              + struct.pack("<hhh", *date) + status.encode())
    assert len(record) == MEMBER_RECORD_SIZE
    return record


def member_file(members):
    return b"".join(member_record(*member) for member in members)


def members_in(data):
    """(name, card, titles, date, status) of every record of a member file; the titles are
    the non-empty slots."""
    def text(record, offset):
        return record[offset + 1:offset + 1 + record[offset]].decode("cp437")
    members = []
    for start in range(0, len(data) - MEMBER_RECORD_SIZE + 1, MEMBER_RECORD_SIZE):
        record = data[start:start + MEMBER_RECORD_SIZE]
        titles = tuple(t for t in (text(record, 23 + 256 * k) for k in range(10)) if t)
        members.append((text(record, 0), struct.unpack_from("<h", record, 21)[0], titles,
                        struct.unpack_from("<hhh", record, 2583), chr(record[2589])))
    return members


SAMPLE_FILMS = [
    ("ZIVOT JE LEP", "Pera Peric, Mika Mikic", "D", "S", "101"),
    ("BRZA VOZNJA", "Laza Lazic", "A", "Z", "102"),
    ("SMEH DO SUZA", "Jova Jovic", "K", "S", "103"),
]

SAMPLE_MEMBERS = [
    ("Ana Anic", 11, (), (0, 0, 0), "D"),
    ("Boris Boric", 12, ("BRZA VOZNJA",), (3, 4, 1987), "N"),
    ("Vesna Vesic", 13, (), (0, 0, 0), "D"),
]


# The session journal beside the data files.
JOURNAL = ".videoklub-journal"


class WorkFolder:
    """A temporary folder the program runs in; removed at the end."""

    def __init__(self, films=b"", members=b""):
        self.path = tempfile.mkdtemp(prefix="videoklub-e2e-")
        if films is not None:
            self.write(FILM_FILE, films)
        if members is not None:
            self.write(MEMBER_FILE, members)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
        return False

    def write(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def data_snapshot(self):
        """Every file of the folder with its bytes but the session journal, which a session
        that ends other than by key 3 or the break leaves for the next start."""
        return {name: data for name, data in self.snapshot().items() if name != JOURNAL}

    def snapshot(self):
        """Every file of the folder with its bytes, those in folders within it (the backups in
        Kopije/) under their paths from it."""
        result = {}
        for folder, _, names in os.walk(self.path):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    result[os.path.relpath(path, self.path)] = f.read()
        return dict(sorted(result.items()))


def beside_the_backups(snapshot):
    """A snapshot without the day's backups."""
    return {name: data for name, data in snapshot.items()
            if not name.startswith(BACKUP_FOLDER + os.sep)}


def terminal_rows(text, columns=80):
    """The rows a line of text fills on a terminal that wraps it at `columns` columns, each
    without the blanks at its end, as a capture of the screen shows them."""
    return [text[start:start + columns].rstrip() for start in range(0, len(text), columns)]


def check_hint_below(name, lines, row, hint):
    """The hint line (as written on standard error, without its line end) stands on the screen
    from row `row` (1 is the top), wrapped, with nothing below it."""
    rows = terminal_rows(hint)
    shown = [line.rstrip() for line in lines[row - 1:row - 1 + len(rows)]]
    check(shown == rows, "%s: the hint on the screen is\n%s\nwanted\n%s"
          % (name, "\n".join(shown), "\n".join(rows)))
    check(all(line.strip() == "" for line in lines[row - 1 + len(rows):]),
          "%s: more below the hint:\n%s" % (name, "\n".join(lines)))
    return row + len(rows)


def program_from_arguments():
    if len(sys.argv) != 2:
        sys.exit("usage: %s PATH-TO-VIDEOKLUB" % sys.argv[0])
    program = os.path.abspath(sys.argv[1])
    if not os.access(program, os.X_OK):
        sys.exit("not a program: %s" % program)
    return program


def as_ordinary_user(argv):
    """The command line that runs argv as the user nobody, without groups or privileges, when
    the test runs as root (who may read and write any file); argv as it is for anyone else.
    setpriv keeps root's privileges until it starts the program, so the program may lie in a
    folder that nobody may not enter (a clone under /root)."""
    if os.geteuid() != 0:
        return list(argv)
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", *argv]


def check(condition, message):
    """An assert that stays when Python runs with -O."""
    if not condition:
        raise AssertionError(message)


def case_checks(cases, run_case):
    """One check per row of a table of cases; the row's first item names it."""
    def make(case):
        def function():
            run_case(*case)
        function.__name__ = case[0]
        return function
    return [make(case) for case in cases]


def run_checks(*checks):
    """Runs each check (a function taking no arguments) and reports every failure; exits 1
    when one failed."""
    failed = 0
    for function in checks:
        try:
            function()
            print("ok   %s" % function.__name__)
        except Exception as error:  # report every failure, then fail the script
            failed += 1
            print("FAIL %s: %s: %s" % (function.__name__, type(error).__name__, error))
    sys.exit(1 if failed else 0)
