"""The club's data let out and looked over, without the terminal: --export films|members writes
CSV that a CSV reader takes back field for field as the cards show it (the screen's glyphs,
never a control byte, a formula guard), also while the program works in the folder, and
never writes a data file; --check lists each record that breaks the commands' rules, one line
each, with status 1, and ends as the start does on a file the start refuses. And the end of
work keeps the day's files in Kopije/<date>/, and says so when it cannot."""

import csv
import datetime
import io
import os
import shutil
import subprocess

import menu_screens
from menu_screens import FILMS_MENU, MAIN_MENU, MEMBERS_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, MEMBER_FILE, SAMPLE_FILMS, SAMPLE_MEMBERS, WorkFolder,
                             case_checks, check, film_file, film_record, member_file,
                             member_record, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()
MAKE_DEMO_CLUB = os.path.join(os.path.dirname(PROGRAM), "videoklub_make_demo_club")

FILMS = film_file(SAMPLE_FILMS)
MEMBERS = member_file(SAMPLE_MEMBERS)

# The pictures code page 437 shows for the control bytes (byte 0 shows as a blank).
CONTROL_PICTURES = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")
GENRE_NAMES = {"A": "AKCIJA", "D": "DRAMA", "K": "KOMEDIJA", "S": "NAUCNA FANTASTIKA",
               "T": "TRILER"}
FILM_HEADER = ["Mesto", "Kataloski broj je", "Naziv filma", "Glavne uloge", "Zanr filma",
               "Zanr filma (naziv)", "Status", "Status (tekst)"]
MEMBER_HEADER = (["Redni broj", "Prezime i ime clana", "Broj clanske kartice"]
                 + ["Clan je iznajmio sledece kasete %d" % k for k in range(1, 11)]
                 + ["Datum iznajmljivanja", "Status", "Status (tekst)"])
RUNNING_NOTE = ("videoklub: the program is at work in this folder; exporting the files as it "
                "last saved them\n")


def glyphs(data):
    """The bytes as the screen shows them."""
    shown = []
    for byte in data:
        if byte < 32:
            shown.append(CONTROL_PICTURES[byte])
        elif byte == 0x7F:
            shown.append("⌂")
        else:
            shown.append(bytes([byte]).decode("cp437"))
    return "".join(shown)


def text_field(data):
    """A text of the records as the export writes it: its glyphs, guarded against formulas."""
    return ("'" if data[:1] and data[:1] in b"=+-@\t\r" else "") + glyphs(data)


def string(record, offset, width):
    return record[offset + 1:offset + 1 + min(record[offset], width)]


def int16(record, offset):
    return int.from_bytes(record[offset:offset + 2], "little", signed=True)


def expected_films(data):
    """The rows the cards show, straight from the record layout: slot order, filled slots."""
    rows = []
    for slot in range(min(len(data) // 340, 30)):
        record = data[slot * 340:(slot + 1) * 340]
        title = string(record, 0, 40)
        if not title:
            continue
        genre, status = chr(record[82]), chr(record[83])
        rows.append([str(slot + 1), text_field(string(record, 84, 255)[:40]), text_field(title),
                     text_field(string(record, 41, 40)), text_field(bytes([record[82]])),
                     GENRE_NAMES.get(genre, ""), text_field(bytes([record[83]])),
                     "je izdat." if status == "Z" else "nije izdat."])
    return rows


def expected_members(data):
    """The rows the cards show: the list runs from the file's last record to its first."""
    records = [data[k:k + 2590] for k in range(0, len(data) - 2589, 2590)][::-1]
    rows = []
    for position, record in enumerate(records, 1):
        day, month, year = int16(record, 2583), int16(record, 2585), int16(record, 2587)
        date = "" if (day, month, year) == (0, 0, 0) else "%04d-%02d-%02d" % (year, month, day)
        rows.append([str(position), text_field(string(record, 0, 20)), str(int16(record, 21))]
                    + [text_field(string(record, 23 + 256 * k, 255)) for k in range(10)]
                    + [date, text_field(bytes([record[2589]])),
                       "Nije placeno" if record[2589] == ord("N") else "Nema dugovanja."])
    return rows


def run(arguments, folder, cwd=None):
    result = subprocess.run([PROGRAM, *arguments], cwd=cwd or folder.path,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace")


def read_csv(name, output):
    """The rows of an export, checked to be RFC 4180 as the program writes it: UTF-8, every
    line ended by CR LF, no control byte but those line ends."""
    check(output.endswith(b"\r\n"), "%s: the export does not end with CR LF" % name)
    without_line_ends = output.replace(b"\r\n", b"")
    bad = sorted({b for b in without_line_ends if b < 32 or b == 0x7F})
    check(not bad, "%s: control bytes %r in the export" % (name, bad))
    text = output.decode("utf-8")
    return list(csv.reader(io.StringIO(text, newline=""), strict=True))


def export_equals_records(name, folder):
    """Both exports of the folder, read back, are the cards' fields of its files."""
    for what, header, expected in (("films", FILM_HEADER, expected_films(folder.read(FILM_FILE))),
                                   ("members", MEMBER_HEADER,
                                    expected_members(folder.read(MEMBER_FILE)))):
        before = folder.snapshot()
        status, output, error = run(["--export", what], folder)
        check(status == 0 and error == "", "%s %s: status %d, stderr %r"
              % (name, what, status, error))
        rows = read_csv("%s %s" % (name, what), output)
        check(rows[0] == header, "%s %s: header %r" % (name, what, rows[0]))
        for got, wanted in zip(rows[1:], expected):
            check(got == wanted, "%s %s: row %r, wanted %r" % (name, what, got, wanted))
        check(len(rows) - 1 == len(expected), "%s %s: %d rows, wanted %d"
              % (name, what, len(rows) - 1, len(expected)))
        check(folder.snapshot() == before, "%s %s: the folder changed" % (name, what))
    return rows


def demo_club_export():
    with WorkFolder(None, None) as folder:
        subprocess.run([MAKE_DEMO_CLUB, folder.path], check=True, capture_output=True)
        export_equals_records("the demo club", folder)
        status, output, _ = run(["--export", "films"], folder)
        check(len(read_csv("demo", output)) > 3, "the demo club exports no films")

PAUSE = "Pritisnite neki taster za nastavak rada !"


def cards_shown(session, key, count):
    """The cards a listing shows one screen at a time: each screen's rows inside the frame, from
    row 4 to the pause, blanks cut at the right."""
    cards = []
    session.send_literal(key)
    for k in range(count):
        session.wait_until(lambda lines: any(PAUSE in line for line in lines),
                           "card %d of listing %s" % (k + 1, key))
        lines = [line[1:78].rstrip() for line in session.lines()[3:24]]
        cards.append(lines[:next(n for n, line in enumerate(lines) if PAUSE in line)])
        before = session.lines()
        session.send_literal("x")
        session.wait_until(lambda lines: lines != before, "the screen after card %d" % (k + 1))
    return cards


def after(label, line):
    check(line.startswith(label), "%r does not start with %r" % (line, label))
    return line[len(label):]


def export_matches_the_screens():
    """The demo club's export, read back, field for field as the cards on the screen show it."""
    with WorkFolder(None, None) as folder:
        subprocess.run([MAKE_DEMO_CLUB, folder.path], check=True, capture_output=True)
        films = read_csv("demo films", run(["--export", "films"], folder)[1])[1:]
        members = read_csv("demo members", run(["--export", "members"], folder)[1])[1:]
        check(len(films) == 8 and len(members) == 4,
              "the demo club exports %d films and %d members" % (len(films), len(members)))
        check(any(row[3:13] != [""] * 10 for row in members), "no member of the demo holds films")
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            session.send_literal("1")
            session.wait_until(menu_screens.is_shown(FILMS_MENU), "the films menu")
            for film, shown in zip(films, cards_shown(session, "5", len(films))):
                _, number, title, actors, genre, genre_name, status, status_text = film
                check(shown[0] == " Naziv filma : " + title
                      and shown[1] == " Kataloski broj je : " + number
                      and shown[2] == " Glavne uloge : " + actors
                      and after(" Zanr filma : ", shown[3]).strip() == genre_name
                      and shown[4] == " Status :  Film %s %s" % (title, status_text),
                      "the film card %r against the row %r" % (shown, film))
            session.wait_until(menu_screens.is_shown(FILMS_MENU), "the films menu again")
            session.send_literal("7")
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu again")
            session.send_literal("2")
            session.wait_until(menu_screens.is_shown(MEMBERS_MENU), "the members menu")
            for member, shown in zip(members, cards_shown(session, "6", len(members))):
                name, card, titles, date, status_text = (member[1], member[2], member[3:13],
                                                         member[13], member[15])
                shown = [line for line in shown if line]
                held = [line.strip() for line in shown[3:-2]]
                day = after(" Datum iznajmljivanja : ", shown[-2])
                if date:
                    year, month, dd = date.split("-")
                    wanted_day = "%d/%d/%d." % (int(dd), int(month), int(year))
                else:
                    wanted_day = "0/0/0."
                check(shown[0] == " Prezime i ime clana : " + name
                      and shown[1] == " Broj clanske kartice : " + card
                      and shown[2] == " Clan je iznajmio sledece kasete :"
                      and held == [t for t in titles if t] and day == wanted_day
                      and after(" Status : ", shown[-1]).strip() == status_text,
                      "the member card %r against the row %r" % (shown, member))
            session.wait_until(menu_screens.is_shown(MEMBERS_MENU), "the members menu again")


HOSTILE_TITLE = b'A,B"C\rD\x1b[2JE'
HOSTILE_FILMS = [
    (HOSTILE_TITLE.decode("cp437"), "Ana, \"Ana\"", "D", "S", "=1+1"),
    ("+CMD", "@SUM(A1)", "Q", "\x00", "-12"),
    ("\tTAB", "\rCR", "T", "Z", "N\x07"),
]
HOSTILE_MEMBERS = [
    ('=HYPERLINK("x")', 21, ("+CMD", "\tTAB"), (7, 3, 1987), "N"),
    ("-5", -5, (), (0, 0, 0), "D"),
    ("Pun Clan", 22, tuple("NASLOV %d" % k for k in range(1, 11)), (29, 2, 2024), "N"),
]


def hostile_fields():
    with WorkFolder(film_file(HOSTILE_FILMS), member_file(HOSTILE_MEMBERS)) as folder:
        export_equals_records("hostile fields", folder)
        _, output, _ = run(["--export", "films"], folder)
        rows = read_csv("hostile films", output)
        # The glyphs, not the bytes: a comma and a quote survive the quoting, a CR is ♪ and the
        # escape ←, so no terminal is driven by the export.
        check(rows[1][2] == 'A,B"C♪D←[2JE', "the hostile title reads back as %r" % rows[1][2])
        check(rows[1][1] == "'=1+1" and rows[2][2] == "'+CMD" and rows[2][3] == "'@SUM(A1)"
              and rows[2][1] == "'-12" and rows[3][2] == "'○TAB" and rows[3][3] == "'♪CR",
              "formula guards: %r" % rows[1:])
        _, output, _ = run(["--export", "members"], folder)
        rows = read_csv("hostile members", output)
        full, minus, formula = rows[1], rows[2], rows[3]
        check(formula[1] == "'=HYPERLINK(\"x\")" and formula[3:5] == ["'+CMD", "'○TAB"],
              "the =HYPERLINK member: %r" % formula)
        check(formula[13] == "1987-03-07", "a date: %r" % formula[13])
        check(minus[1] == "'-5" and minus[2] == "-5" and minus[13] == "",
              "the -5 member (no date): %r" % minus)
        check(full[3:13] == ["NASLOV %d" % k for k in range(1, 11)] and full[13] == "2024-02-29",
              "the ten title columns: %r" % full)


def export_while_the_program_runs():
    name = "export while the program runs"
    with WorkFolder(FILMS, MEMBERS) as folder:
        _, films_before, _ = run(["--export", "films"], folder)
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
            for what in ("films", "members"):
                status, output, error = run(["--export", what], folder)
                check(status == 0 and error == RUNNING_NOTE, "%s, %s: status %d, stderr %r"
                      % (name, what, status, error))
                check(len(read_csv(name, output)) == 4, "%s, %s: %r" % (name, what, output))
            _, output, _ = run(["--export", "films"], folder)
            check(output == films_before, "%s: the films differ from the saved ones" % name)
            # The check takes no lock either: it never answers 32, and it says what it read.
            status, output, error = run(["--check"], folder)
            check(status == 0 and output == b"", "%s: --check ended with %d: %r" % (name, status,
                                                                                 output))
            check(error.startswith("videoklub: the program is at work in %s; checking the files "
                                   "as it last saved them\n" % folder.path)
                  and "videoklub: the session at work keeps its journal in %s (finished "
                  "commands: 0)" % folder.path in error
                  and error.endswith("videoklub: no findings in Filmovi.dat and Clanovi.dat in "
                                     "%s\n" % folder.path),
                  "%s: --check said %r" % (name, error))
            # The program works on undisturbed and saves.
            session.send_literal("3")
            check(session.wait_exit() == 0, "%s: the program did not end with 0" % name)


# (name, films, members, the one finding)
BROKEN = [
    ("an empty title between films",
     SAMPLE_FILMS[:1] + [("", "", " ", " ", "")] + SAMPLE_FILMS[1:], SAMPLE_MEMBERS,
     "Filmovi.dat record 2: empty title between films"),
    ("two films with one catalogue number",
     SAMPLE_FILMS[:2] + [SAMPLE_FILMS[2][:4] + ("101",)], SAMPLE_MEMBERS,
     'Filmovi.dat record 3 "SMEH DO SUZA": catalogue number "101" also in record 1'),
    ("two films with one title",
     SAMPLE_FILMS[:2] + [("ZIVOT JE LEP",) + SAMPLE_FILMS[2][1:]], SAMPLE_MEMBERS,
     'Filmovi.dat record 3 "ZIVOT JE LEP": title also in record 1'),
    ("a film out that no member holds",
     [SAMPLE_FILMS[0][:3] + ("Z", "101")] + SAMPLE_FILMS[1:], SAMPLE_MEMBERS,
     'Filmovi.dat record 1 "ZIVOT JE LEP": rented out (Z) but no member\'s titles name it'),
    ("an unknown genre byte",
     [SAMPLE_FILMS[0][:2] + ("Q",) + SAMPLE_FILMS[0][3:]] + SAMPLE_FILMS[1:], SAMPLE_MEMBERS,
     'Filmovi.dat record 1 "ZIVOT JE LEP": unknown genre byte 0x51'),
    ("an unknown film status byte",
     SAMPLE_FILMS[:2] + [SAMPLE_FILMS[2][:3] + ("\x1b", "103")], SAMPLE_MEMBERS,
     'Filmovi.dat record 3 "SMEH DO SUZA": unknown status byte 0x1B'),
    ("a member's title that names no film",
     SAMPLE_FILMS, [SAMPLE_MEMBERS[0], ("Boris Boric", 12, ("BRZA VOZNJA", "NEMA GA"),
                                        (3, 4, 1987), "N"), SAMPLE_MEMBERS[2]],
     'Clanovi.dat record 2, member 2 "Boris Boric": title 2 "NEMA GA" names no film'),
    ("a member with titles and status D",
     SAMPLE_FILMS, [SAMPLE_MEMBERS[0], SAMPLE_MEMBERS[1][:4] + ("D",), SAMPLE_MEMBERS[2]],
     'Clanovi.dat record 2, member 2 "Boris Boric": holds titles but its status is D'),
    ("a member with status N and no titles",
     SAMPLE_FILMS, [SAMPLE_MEMBERS[0][:4] + ("N",)] + SAMPLE_MEMBERS[1:],
     'Clanovi.dat record 1, member 3 "Ana Anic": status N without titles'),
    ("two members with one card number",
     SAMPLE_FILMS, SAMPLE_MEMBERS[:2] + [("Vesna Vesic", 11, (), (0, 0, 0), "D")],
     'Clanovi.dat record 1, member 3 "Ana Anic": card number 11 also in record 3'),
    ("a card number of 0",
     SAMPLE_FILMS, [("Ana Anic", 0, (), (0, 0, 0), "D")] + SAMPLE_MEMBERS[1:],
     'Clanovi.dat record 1, member 3 "Ana Anic": card number 0 is not above 0'),
    ("a negative card number, a name with an escape",
     SAMPLE_FILMS, [("Ana\x1b[2J", -7, (), (0, 0, 0), "D")] + SAMPLE_MEMBERS[1:],
     'Clanovi.dat record 1, member 3 "Ana←[2J": card number -7 is not above 0'),
    ("an unknown member status byte",
     SAMPLE_FILMS, SAMPLE_MEMBERS[:2] + [SAMPLE_MEMBERS[2][:4] + ("?",)],
     'Clanovi.dat record 3, member 1 "Vesna Vesic": unknown status byte 0x3F'),
]


# What the line on standard error that mends each of them says.
FILM_DATA = "enter its data anew with key 6 of the films menu (change a film)"
MEMBER_DATA = "key 5 of the members menu (return cassettes), with the member's card number"
CARD = "no menu key changes a card number"
MENDS = {
    "an empty title between films": "no menu key fills one; bring back the files of a sound day "
                                    "from Kopije/",
    "two films with one catalogue number": "give one of them another with key 6 of the films menu",
    "two films with one title": "give one of them another with key 6 of the films menu",
    "a film out that no member holds": FILM_DATA,
    "an unknown genre byte": FILM_DATA,
    "an unknown film status byte": FILM_DATA,
    "a member's title that names no film": MEMBER_DATA,
    "a member with titles and status D": MEMBER_DATA,
    "a member with status N and no titles": MEMBER_DATA,
    "two members with one card number": CARD,
    "a card number of 0": CARD,
    "a negative card number, a name with an escape": CARD,
    "an unknown member status byte": MEMBER_DATA,
}


def check_finds(name, films, members, finding):
    with WorkFolder(film_file(films), member_file(members)) as folder:
        before = folder.snapshot()
        status, output, error = run(["--check"], folder)
        check(status == 1, "%s: status %d, output %r" % (name, status, output))
        check(output.decode("utf-8") == finding + "\n",
              "%s: output %r, wanted %r" % (name, output.decode("utf-8"), finding))
        # The folder, the count, and one line that says how to mend it.
        lines = error.splitlines()
        check(len(lines) == 2 and lines[0] == "videoklub: findings in Filmovi.dat and Clanovi.dat "
              "in %s: 1; what mends each kind:" % folder.path and MENDS[name] in lines[1],
              "%s: stderr %r" % (name, error))
        check(folder.snapshot() == before, "%s: the folder changed" % name)


def sound_clubs_have_no_findings():
    for name, films, members in (("the sample club", FILMS, MEMBERS), ("an empty club", b"", b"")):
        with WorkFolder(films, members) as folder:
            status, output, error = run(["--check"], folder)
            check(status == 0 and output == b"" and error == "videoklub: no findings in "
                  "Filmovi.dat and Clanovi.dat in %s\n" % folder.path,
                  "%s: status %d, output %r, %r" % (name, status, output, error))
    with WorkFolder(None, None) as folder:
        subprocess.run([MAKE_DEMO_CLUB, folder.path], check=True, capture_output=True)
        # From another folder, with the folder named.
        status, output, _ = run(["--check", folder.path], folder, cwd="/")
        check(status == 0, "the demo club: status %d, output %r" % (status, output))


def every_finding_is_listed():
    films = SAMPLE_FILMS[:1] + [("", "", " ", " ", "")] + [SAMPLE_FILMS[0]]
    members = [("Ana Anic", 0, ("NEMA GA",), (0, 0, 0), "D")]
    with WorkFolder(film_file(films), member_file(members)) as folder:
        status, output, _ = run(["--check"], folder)
        lines = output.decode("utf-8").splitlines()
        check(status == 1 and lines == [
            'Filmovi.dat record 2: empty title between films',
            'Filmovi.dat record 3 "ZIVOT JE LEP": title also in record 1',
            'Filmovi.dat record 3 "ZIVOT JE LEP": catalogue number "101" also in record 1',
            'Clanovi.dat record 1, member 1 "Ana Anic": card number 0 is not above 0',
            'Clanovi.dat record 1, member 1 "Ana Anic": title 1 "NEMA GA" names no film',
            'Clanovi.dat record 1, member 1 "Ana Anic": holds titles but its status is D'],
            "status %d, findings %r" % (status, lines))


CUT = "it ends inside a record"
MISSING = "there is no such file"
STRANGE = "access denied, or not an ordinary file"
# (name, film file, member file, status, report line, why) for files the start refuses.
UNREADABLE = [
    ("a cut film record", FILMS[:3 * 340 + 100], MEMBERS, 100, "Runtime error 100 at 0001:0040.",
     CUT),
    ("a cut member record", FILMS, MEMBERS + bytes(100), 100, "Runtime error 100 at 0002:0040.",
     CUT),
    ("no film file", None, MEMBERS, 2, "Runtime error 002 at 0001:0010.", MISSING),
    ("no member file", FILMS, None, 2, "Runtime error 002 at 0002:0010.", MISSING),
    ("no data files", None, None, 2, "Runtime error 002 at 0001:0010.", MISSING),
    ("a film file that is a folder", "folder", MEMBERS, 5, "Runtime error 005 at 0001:0010.",
     STRANGE),
    ("no film file, a member file that is a folder", None, "folder", 5,
     "Runtime error 005 at 0002:0010.", STRANGE),
]


def unreadable_folders():
    """A folder that is not there, and one the user may not read (as the user nobody when the
    tests run as root): the start's line and status, and the plain line."""
    status, output, error = run(["--check", "/nonexistent/club"], None, cwd="/")
    check(status == 2 and output == b"" and error == "Runtime error 002 at 0001:0010.\n"
          "videoklub: cannot read /nonexistent/club/Filmovi.dat: there is no such file\n"
          "videoklub: the check reads the data files of /nonexistent/club; run it in a club's "
          "data folder, or name the folder: %s --check FOLDER\n" % PROGRAM,
          "a folder that is not there: %d, %r, %r" % (status, output, error))
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        print("note: no ordinary user to run as, the unreadable folder is left out")
        return
    with WorkFolder(FILMS, MEMBERS) as folder:
        os.chmod(folder.path, 0o700)
        ordinary = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", PROGRAM]
        # The export runs in the folder: it is entered before the user changes.
        for arguments, cwd in ((["--check", folder.path], "/"),
                               (["--export", "films"], folder.path)):
            result = subprocess.run(ordinary + arguments, cwd=cwd, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=20, text=True)
            check(result.returncode == 5 and result.stdout == ""
                  and "Runtime error 005 at 0001:0010.\n" in result.stderr
                  and "videoklub: cannot read " in result.stderr,
                  "%s in a folder it may not read: %d, %r, %r"
                  % (arguments, result.returncode, result.stdout, result.stderr))


def files_the_user_may_only_read():
    """Files an ordinary user may read but not write (as the user nobody when the tests run as
    root): both exports are the owner's, the check lists one line for each file the start would
    refuse, and the start itself refuses with 5."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        print("note: no ordinary user to run as, the read-only files are left out")
        return
    with WorkFolder(FILMS, MEMBERS) as folder:
        owners = {which: run(["--export", which], folder)[1] for which in ("films", "members")}
        os.chmod(folder.path, 0o755)
        for name in (FILM_FILE, MEMBER_FILE):
            os.chmod(os.path.join(folder.path, name), 0o444)
        ordinary = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", PROGRAM]

        def as_nobody(arguments):
            return subprocess.run(ordinary + arguments, cwd=folder.path,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=20)

        for which in ("films", "members"):
            result = as_nobody(["--export", which])
            check(result.returncode == 0 and result.stdout == owners[which]
                  and result.stderr == b"",
                  "--export %s of read-only files: %d, %r" % (which, result.returncode,
                                                              result.stderr))
        result = as_nobody(["--check"])
        lines = "".join("%s: can be read but not written; the program's start needs to write it "
                        "and would stop with 5\n" % name for name in (FILM_FILE, MEMBER_FILE))
        check(result.returncode == 1 and result.stdout == lines.encode()
              and b"give the user who runs videoklub permission to write it (chmod u+w"
              in result.stderr,
              "--check of read-only files: %d, %r, %r" % (result.returncode, result.stdout,
                                                          result.stderr))
        start = as_nobody([])
        check(start.returncode == 5 and start.stdout == b"Runtime error 005 at 0001:0010.\n",
              "the start on read-only files: %d, %r" % (start.returncode, start.stdout))
        check(folder.read(FILM_FILE) == FILMS and folder.read(MEMBER_FILE) == MEMBERS,
              "the read-only files changed")


def check_refused_as_at_the_start(name, films, members, status, report, why):
    with WorkFolder(None if films == "folder" else films,
                    None if members == "folder" else members) as folder:
        for data, name in ((films, FILM_FILE), (members, MEMBER_FILE)):
            if data == "folder":
                os.mkdir(os.path.join(folder.path, name))
        start = subprocess.run([PROGRAM], cwd=folder.path, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=20)
        check(start.returncode == status and start.stdout == (report + "\n").encode(),
              "%s: the start itself ends with %d, %r" % (name, start.returncode, start.stdout))
        # Beside the report line, one line in plain words names the file.
        file_name = FILM_FILE if "0001" in report else MEMBER_FILE
        plain = "videoklub: cannot read %s: %s\n" % (file_name, why)
        got, output, error = run(["--check"], folder)
        hint = ("videoklub: the check reads the data files of %s; run it in a club's data "
                "folder, or name the folder: %s --check FOLDER\n" % (folder.path, PROGRAM)
                if status == 2 else "")
        check(got == status and output == b"" and error == report + "\n" + plain + hint,
              "%s: --check ended with %d, %r, %r" % (name, got, output, error))
        # Each export reads its own file as the start reads it; the lines go to standard
        # error, standard output holds nothing but CSV.
        which = "films" if file_name == FILM_FILE else "members"
        got, output, error = run(["--export", which], folder)
        check(got == status and output == b"" and error == report + "\n" + plain,
              "%s: --export %s ended with %d, %r, %r" % (name, which, got, output, error))


def unwritable_output():
    # The check writes its findings on standard output, so the club has one.
    with WorkFolder(FILMS, member_file([("Ana Anic", 0, (), (0, 0, 0), "D")])) as folder:
        for arguments in (["--export", "films"], ["--export", "members"], ["--check"]):
            with open("/dev/full", "wb") as full:
                result = subprocess.run([PROGRAM, *arguments], cwd=folder.path, stdout=full,
                                        stderr=subprocess.PIPE, timeout=20)
            error = result.stderr.decode()
            check(result.returncode == 74 and error.count("\n") == 1
                  and "could not be written: No space left on device" in error,
                  "%s into /dev/full: %d, %r" % (arguments, result.returncode, error))


def end_of_work(folder, prefix=""):
    """The program in the folder until key 3 has ended it: its status and standard error."""
    with TmuxSession([PROGRAM], cwd=folder.path, prefix=prefix + "exec 2>../errors;") as session:
        session.wait_until(menu_screens.is_shown(MAIN_MENU), "the main menu")
        session.send_literal("3")
        status = session.wait_exit()
        farewell = session.row(1).startswith("********** Pelkrovinic Zormi")
    errors_path = os.path.join(os.path.dirname(folder.path), "errors")
    with open(errors_path) as f:
        errors = f.read()
    os.unlink(errors_path)
    return status, errors, farewell


def backups_at_the_end_of_work():
    with WorkFolder(None, None) as outer:
        club = os.path.join(outer.path, "club")
        os.mkdir(club)

        class Club:
            path = club

            def read(self, name):
                with open(os.path.join(club, name), "rb") as f:
                    return f.read()

        folder = Club()
        with open(os.path.join(club, FILM_FILE), "wb") as f:
            f.write(FILMS)
        with open(os.path.join(club, MEMBER_FILE), "wb") as f:
            f.write(MEMBERS)
        before = datetime.date.today().isoformat()
        status, errors, farewell = end_of_work(folder)
        after = datetime.date.today().isoformat()
        check(status == 0 and errors == "" and farewell,
              "an end of work: status %d, stderr %r" % (status, errors))
        day = os.path.join(club, "Kopije", after)
        check(before == after and os.path.isdir(day), "no folder Kopije/%s" % after)
        with open(os.path.join(day, MEMBER_FILE), "rb") as f:
            check(f.read() == MEMBERS, "the members' backup differs from the files before")

        # A backup folder that cannot be made: the save goes on, one line says so.
        os.rename(os.path.join(club, "Kopije"), os.path.join(outer.path, "old-backups"))
        with open(os.path.join(club, "Kopije"), "w") as f:
            f.write("not a folder")
        with open(os.path.join(club, MEMBER_FILE), "wb") as f:
            f.write(member_file(SAMPLE_MEMBERS[:1]))
        status, errors, farewell = end_of_work(folder)
        check(status == 0 and farewell, "without a backup: status %d" % status)
        check(errors.startswith("videoklub: saved without the day's backup: ")
              and errors.count("\n") == 1, "without a backup: stderr %r" % errors)
        check(folder.read(MEMBER_FILE) == member_record(*SAMPLE_MEMBERS[0]),
              "without a backup: the members were not saved")


def film_record_is_what_the_tests_build():
    # The layout this test decodes by hand is the one the shared helpers build.
    record = film_record("T", "A", "D", "S", "N")
    check(expected_films(record) == [["1", "N", "T", "A", "D", "DRAMA", "S", "nije izdat."]],
          "decoded by hand: %r" % expected_films(record))


run_checks(film_record_is_what_the_tests_build, demo_club_export, export_matches_the_screens,
           hostile_fields,
           export_while_the_program_runs, sound_clubs_have_no_findings, every_finding_is_listed,
           unwritable_output, unreadable_folders, files_the_user_may_only_read,
           backups_at_the_end_of_work,
           *case_checks(BROKEN, check_finds), *case_checks(UNREADABLE, check_refused_as_at_the_start))
