"""The rental cycle on a real terminal: a member rents one cassette, the work ends and both
files are written; the program starts again on them, the cassette comes back, and the work
ends again. The files are checked byte for byte wherever the record layout fixes the bytes."""

import datetime

from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, FILM_RECORD_SIZE, MEMBER_FILE, MEMBER_RECORD_SIZE,
                             WorkFolder, check, film_file, member_file, program_from_arguments,
                             run_checks)

PROGRAM = program_from_arguments()

FILMS = [
    ("ZIVOT JE LEP", "Pera Peric, Mika Mikic", "D", "S", "101"),
    ("BRZA VOZNJA", "Laza Lazic", "A", "S", "102"),
    ("SMEH DO SUZA", "Jova Jovic", "K", "S", "103"),
]
MEMBERS = [
    ("Ana Anic", 11, (), (0, 0, 0), "D"),
    ("Boris Boric", 12, (), (0, 0, 0), "D"),
]
RENTED = "BRZA VOZNJA"

PAUSE = " Pritisnite neki taster za nastavak rada ! "

# (length offset, width) of every string of a record: the bytes behind a string's length are
# not fixed by the layout.
FILM_STRINGS = ((0, 40), (41, 40), (84, 255))
MEMBER_STRINGS = ((0, 20),) + tuple((23 + 256 * k, 255) for k in range(10))


def fixed_bytes(data, record_size, strings):
    """The file with the bytes behind each string's length set to zero."""
    out = bytearray(data)
    for start in range(0, len(out) - record_size + 1, record_size):
        for offset, width in strings:
            length = out[start + offset]
            first = start + offset + 1 + min(length, width)
            out[first:start + offset + 1 + width] = bytes(start + offset + 1 + width - first)
    return bytes(out)


def check_file(folder, name, expected, record_size, strings, what):
    saved = folder.read(name)
    check(len(saved) == len(expected),
          "%s: %s holds %d bytes, wanted %d" % (what, name, len(saved), len(expected)))
    saved, expected = (fixed_bytes(d, record_size, strings) for d in (saved, expected))
    if saved != expected:
        first = next(i for i in range(len(saved)) if saved[i] != expected[i])
        raise AssertionError("%s: %s differs first at byte %d (record %d, offset %d): %r, "
                             "wanted %r" % (what, name, first, first // record_size,
                                            first % record_size, saved[first:first + 16],
                                            expected[first:first + 16]))


def interior(session, row):
    """Screen row `row` between the frame's sides, without its trailing blanks."""
    line = session.row(row)
    check(line[0] == "║" and line[78] == "║", "row %d is not framed: |%s|" % (row, line))
    return line[1:78].rstrip()


def to_members_menu(session):
    session.wait_for_text("3. KRAJ RADA")
    session.send_literal("2")
    session.wait_for_text("4. IZNAJMLJIVANJE KASETA")


def end_the_work(session, what):
    session.wait_for_text("8. NAZAD")
    session.send_literal("8")
    session.wait_for_text("3. KRAJ RADA")
    session.send_literal("3")
    status = session.wait_exit()
    check(status == 0, "%s: exit status %d, wanted 0" % (what, status))


def rent_one_cassette(folder):
    with TmuxSession([PROGRAM], cwd=folder.path) as session:
        to_members_menu(session)
        session.send_literal("4")
        session.wait_for_text(" IZNAJMLJIVANJE KASETA ", row=1)
        session.wait_for_text("iznajmljuje kasete :", row=4)
        session.send_literal("11")
        session.send_keys("Enter")
        session.wait_for_text("Unesite ime filma koji clan hoce da iznajmi :", row=7)
        check(interior(session, 4).endswith("kasete : 11"),
              "the card-number line is gone: |%s|" % session.row(4))
        # Typed in lower case, as the operator may.
        session.send_literal(RENTED.lower())
        session.send_keys("Enter")
        session.wait_for_text("Da li zelite da iznajmite jos neku kasetu (D/N) ?", row=8)
        session.send_literal("n")
        session.send_keys("Enter")
        session.wait_for_text(PAUSE.strip(), row=10)
        check(interior(session, 7) == " Unesite ime filma koji clan hoce da iznajmi : "
              + RENTED.lower(), "the title line reads |%s|" % session.row(7))
        session.send_literal("x")
        end_the_work(session, "after the rental")


def return_the_cassette(folder):
    with TmuxSession([PROGRAM], cwd=folder.path) as session:
        to_members_menu(session)
        session.send_literal("5")
        session.wait_for_text(" RAZDUZIVANJE CLANOVA ", row=1)
        session.wait_for_text("vraca kasete :", row=4)
        session.send_literal("11")
        session.send_keys("Enter")
        # The card before the return, then the pause.
        session.wait_for_text(PAUSE.strip(), row=12)
        check(interior(session, 4) == " Prezime i ime clana : Ana Anic",
              "card before the return: |%s|" % session.row(4))
        check(interior(session, 7) == "    " + RENTED,
              "the rented title on the card: |%s|" % session.row(7))
        check(interior(session, 10) == " Status :  Nije placeno",
              "status before the return: |%s|" % session.row(10))
        session.send_literal("x")
        # The card after it: no title, no date, no debt.
        session.wait_for_text(" Datum iznajmljivanja : 0/0/0.", row=8)
        check(interior(session, 9) == " Status :  Nema dugovanja.",
              "status after the return: |%s|" % session.row(9))
        check(interior(session, 11) == PAUSE.rstrip(),
              "the pause after the return: |%s|" % session.row(11))
        session.send_literal("x")
        end_the_work(session, "after the return")


def test_rental_cycle():
    original_films = film_file(FILMS)
    original_members = member_file(MEMBERS)
    with WorkFolder(original_films, original_members) as folder:
        before = datetime.date.today()
        rent_one_cassette(folder)
        after = datetime.date.today()

        rented_films = film_file([film[:3] + ("Z",) + film[4:] if film[0] == RENTED else film
                                  for film in FILMS])
        check_file(folder, FILM_FILE, rented_films, FILM_RECORD_SIZE, FILM_STRINGS,
                   "after the rental")
        # Loading puts each member at the head and saving writes from the head, so the saved
        # file holds the members in the reverse order.
        candidates = [member_file([MEMBERS[1], ("Ana Anic", 11, (RENTED,),
                                                (day.day, day.month, day.year), "N")])
                      for day in sorted({before, after})]
        errors = []
        for expected in candidates:
            try:
                check_file(folder, MEMBER_FILE, expected, MEMBER_RECORD_SIZE, MEMBER_STRINGS,
                           "after the rental")
                break
            except AssertionError as error:
                errors.append(str(error))
        else:
            raise AssertionError("; ".join(errors))

        return_the_cassette(folder)
        check_file(folder, FILM_FILE, original_films, FILM_RECORD_SIZE, FILM_STRINGS,
                   "after the return")
        check_file(folder, MEMBER_FILE, original_members, MEMBER_RECORD_SIZE, MEMBER_STRINGS,
                   "after the return")


run_checks(test_rental_cycle)
