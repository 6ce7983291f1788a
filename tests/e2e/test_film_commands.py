"""The film commands on a real terminal: a film entered, found by its catalogue number, listed,
changed, saved at the end of work and found again on the next start, then deleted; the film
file checked byte for byte where its record layout fixes them. Ctrl-C at a film question stops
the program without saving and gives the terminal back."""

import menu_screens
from menu_screens import FILMS_MENU, MAIN_MENU
from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, FILM_RECORD_SIZE, SAMPLE_FILMS, SAMPLE_MEMBERS,
                             WorkFolder, check, film_file, film_record, films_in, member_file,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

PAUSE = " Pritisnite neki taster za nastavak rada ! "


def menu(session, screen, name):
    session.wait_until(menu_screens.is_shown(screen), name, timeout=5)


def shows(session, column, row, text, name):
    """Waits until the text stands at the screen column and row (1-based)."""
    session.wait_until(lambda lines: lines[row - 1][column - 1:column - 1 + len(text)] == text,
                       "%s: %r at column %d, row %d" % (name, text, column, row), timeout=5)


def answer(session, text):
    session.send_literal(text)
    session.send_keys("Enter")


def card(session, first_row, film, name):
    title, actors, genre, status, number = film
    genres = {"A": " AKCIJA ", "D": " DRAMA ", "K": " KOMEDIJA", "S": " NAUCNA FANTASTIKA ",
              "T": " TRILER "}
    lines = [" Naziv filma : " + title, " Kataloski broj je : " + number,
             " Glavne uloge : " + actors, " Zanr filma : " + genres[genre],
             " Status :  Film " + title + (" je izdat." if status == "Z" else " nije izdat.")]
    for offset, line in enumerate(lines):
        shows(session, 2, first_row + offset, line.ljust(77), name)


def end_work(session):
    session.send_literal("7")
    menu(session, MAIN_MENU, "the main menu")
    session.send_literal("3")
    status = session.wait_exit()
    check(status == 0, "exit status %s at the end of work" % status)


def test_a_film_entered_found_listed_changed_saved_and_deleted():
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            menu(session, MAIN_MENU, "the main menu at start")
            session.send_literal("1")
            menu(session, FILMS_MENU, "the films menu")

            # Entering: the questions on rows 3 to 7, the genre asked again after an x.
            session.send_literal("1")
            shows(session, 31, 1, " UNESI NOVI FILM ", "the frame's title")
            shows(session, 2, 3, " Unesite kataloski broj filma : ", "entering")
            answer(session, "e2e-7")
            shows(session, 2, 4, " Unesite naziv filma : ", "entering")
            answer(session, "novi film")
            shows(session, 2, 5, " Unesite imena glavnih glumaca : ", "entering")
            answer(session, "Mika Mikic")
            shows(session, 2, 6, "  Akcioni  Drama  S/f  Komedija  Triler", "the legend")
            shows(session, 2, 7, " Unesite zanr filma( prvo slovo) : ", "entering")
            answer(session, "x")
            session.wait_until(lambda lines: session.cursor() == (37, 7),
                               "the cursor back at the genre question")
            answer(session, "drama")
            shows(session, 2, 9, " Film je ubacen u evidenciju !", "entering")
            shows(session, 2, 11, PAUSE, "entering")
            session.send_literal("x")
            menu(session, FILMS_MENU, "the films menu after entering")

            new_film = ("NOVI FILM", "Mika Mikic", "D", "S", "E2E-7")
            session.send_literal("3")
            shows(session, 5, 4, " Unesite kataloski broj filma o kome zelite podatke : ",
                  "looking up")
            answer(session, "e2e-7")
            card(session, 5, new_film, "the film found")
            shows(session, 2, 11, PAUSE, "looking up")
            session.send_literal("x")
            menu(session, FILMS_MENU, "the films menu after looking up")

            # The full listing, newest first, one card per screen from row 4.
            session.send_literal("5")
            for k, film in enumerate([new_film] + SAMPLE_FILMS):
                card(session, 4, film, "card %d of the listing" % (k + 1))
                shows(session, 2, 10, PAUSE, "card %d of the listing" % (k + 1))
                session.send_literal("x")
            menu(session, FILMS_MENU, "the films menu after the listing")

            session.send_literal("6")
            shows(session, 2, 4, " Ukupno ima 4 filmova u evidenciji !", "changing")
            shows(session, 2, 5, " Unesite poziciju filma koji zelite da promenite : ",
                  "changing")
            answer(session, "0")
            answer(session, "1")
            card(session, 4, new_film, "the film to change")
            session.send_literal("x")
            shows(session, 2, 2, " Unesite novi kataloski broj filma : ", "changing")
            answer(session, "e2e-8")
            answer(session, "promenjen film")
            answer(session, "Pera Peric")
            answer(session, "k")
            shows(session, 2, 8, " Film je ubacen u evidenciju !", "changing")
            session.send_literal("x")
            menu(session, FILMS_MENU, "the films menu after changing")
            end_work(session)

        changed = ("PROMENJEN FILM", "Pera Peric", "K", "S", "E2E-8")
        data = folder.read(FILM_FILE)
        check(len(data) == 30 * FILM_RECORD_SIZE, "Filmovi.dat holds %d bytes" % len(data))
        check(films_in(data)[:4] == [changed] + SAMPLE_FILMS,
              "films saved as %s" % films_in(data)[:4])
        first = data[:FILM_RECORD_SIZE]
        check(first == film_record(*changed), "the changed film's record: %r" % first)
        # The bytes the layout fixes: the length bytes, the genre and status, zeros behind.
        check(first[0] == 14 and first[1:15] == b"PROMENJEN FILM" and first[15:41] == bytes(26),
              "title field %r" % first[:41])
        check(first[41] == 10 and first[42:52] == b"Pera Peric", "actors field %r" % first[41:82])
        check(first[82:84] == b"KS", "genre and status %r" % first[82:84])
        check(first[84] == 5 and first[85:90] == b"E2E-8" and first[90:] == bytes(250),
              "catalogue number field %r" % first[84:100])

        # The next start finds the film again; deleting it leaves the three films before it.
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            menu(session, MAIN_MENU, "the main menu at the next start")
            session.send_literal("1")
            menu(session, FILMS_MENU, "the films menu")
            session.send_literal("3")
            shows(session, 5, 4, " Unesite kataloski broj filma o kome zelite podatke : ",
                  "looking up")
            answer(session, "E2e-8")
            card(session, 5, changed, "the film found at the next start")
            session.send_literal("x")
            menu(session, FILMS_MENU, "the films menu after looking up")

            session.send_literal("2")
            shows(session, 2, 4, " Film na prvoj poziciji je : ", "deleting")
            card(session, 5, changed, "the film to delete")
            shows(session, 2, 11, PAUSE, "deleting")
            session.send_literal("x")
            shows(session, 2, 4, " Film je uspesno obrisan !", "deleting")
            shows(session, 2, 6, PAUSE, "deleting")
            session.send_literal("x")
            menu(session, FILMS_MENU, "the films menu after deleting")
            end_work(session)

        data = folder.read(FILM_FILE)
        check(len(data) == 30 * FILM_RECORD_SIZE, "Filmovi.dat holds %d bytes" % len(data))
        check(films_in(data)[:3] == SAMPLE_FILMS, "films saved as %s" % films_in(data)[:3])
        # The slot the deletion emptied holds blank genre and status, zeros everywhere else.
        check(data[3 * FILM_RECORD_SIZE:4 * FILM_RECORD_SIZE] == film_record(),
              "slot 4 after the deletion: %r" % data[3 * FILM_RECORD_SIZE:4 * FILM_RECORD_SIZE])


def test_ctrl_c_at_a_film_question_saves_nothing():
    with WorkFolder(film_file(SAMPLE_FILMS), member_file(SAMPLE_MEMBERS)) as folder:
        before = folder.snapshot()
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            menu(session, MAIN_MENU, "the main menu at start")
            session.send_literal("1")
            menu(session, FILMS_MENU, "the films menu")
            session.send_literal("1")
            shows(session, 2, 3, " Unesite kataloski broj filma : ", "entering")
            answer(session, "k-1")
            shows(session, 2, 4, " Unesite naziv filma : ", "entering")
            session.send_literal("pola nasl")
            session.send_keys("C-c")
            status = session.wait_exit()
            check(status == 255, "exit status %s after Ctrl-C" % status)
            modes_before, modes_after = session.stty()
            check(modes_before == modes_after, "terminal modes not given back")
        check(folder.snapshot() == before, "the files changed after Ctrl-C")


run_checks(test_a_film_entered_found_listed_changed_saved_and_deleted,
           test_ctrl_c_at_a_film_question_saves_nothing)
