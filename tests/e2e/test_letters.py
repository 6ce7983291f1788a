"""Serbian letters typed on a UTF-8 terminal, in either script, are kept as the program's screens
write Serbian: a member enrolled as "Đorđe Čačak" is saved as "Djordje Cacak" and met again by
"ĐORĐE ČAČAK"; a film entered as "Čovek sa Šarplanine" is rented by typing its plain letters;
a character with no Latin letter is not taken."""

from tmux_session import TmuxSession
from videoklub_files import (FILM_FILE, MEMBER_FILE, MEMBER_RECORD_SIZE, WorkFolder, check, films_in, members_in,
                             program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

PAUSE = " Pritisnite neki taster za nastavak rada ! "


def interior(session, row):
    line = session.row(row)
    check(line[0] == "║", "row %d is not framed: |%s|" % (row, line))
    return line[1:78].rstrip()


def menu_key(session, wait, key):
    session.wait_for_text(wait)
    session.send_literal(key)


def answer(session, question, text):
    session.wait_for_text(question)
    session.send_literal(text)
    session.send_keys("Enter")


def enrol(session, name, card=None):
    menu_key(session, "8. NAZAD", "1")
    answer(session, "novog clana :", name)
    if card is not None:
        answer(session, "kartice novog clana :", card)
    session.wait_for_text(PAUSE.strip())


def end_the_work(session, back_key):
    menu_key(session, "NAZAD", back_key)
    menu_key(session, "3. KRAJ RADA", "3")
    status = session.wait_exit()
    check(status == 0, "exit status %s" % status)


def test_a_member_enrolled_in_serbian_letters():
    with WorkFolder() as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            menu_key(session, "3. KRAJ RADA", "2")
            enrol(session, "Đorđe Čačak", "7")
            check(" Djordje Cacak je postao-la novi clan kluba !" in session.text(),
                  "the greeting:\n" + session.text())
            session.send_literal("x")
            # The same name in capitals is the same member: the refusal shows the answer as
            # the line holds it.
            enrol(session, "ĐORĐE ČAČAK")
            check(interior(session, 4) == " Unesite prezime i ime novog clana : DJORDJE CACAK",
                  "the answer: |%s|" % session.row(4))
            check(interior(session, 5) == " Clan DJORDJE CACAK vec postoji u evidenciji !",
                  "the refusal: |%s|" % session.row(5))
            session.send_literal("x")
            # Cyrillic, and a character with no Latin letter, which is not taken.
            enrol(session, "Љиља Њего日", "8")
            session.send_literal("x")
            end_the_work(session, "8")
        data = folder.read(MEMBER_FILE)
        names = [m[0] for m in members_in(data)]
        # The member enrolled last stands first.
        check(names == ["Ljilja Njego", "Djordje Cacak"], "the names saved: %r" % names)
        # The bytes of the name in the second record: its length and the plain letters.
        name = data[MEMBER_RECORD_SIZE:MEMBER_RECORD_SIZE + 14]
        check(name == bytes([13]) + b"Djordje Cacak", "the name's bytes: %r" % name)


def test_a_film_in_serbian_letters_is_rented_by_its_plain_letters():
    with WorkFolder() as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            menu_key(session, "3. KRAJ RADA", "1")
            menu_key(session, "7. NAZAD", "1")
            answer(session, "Unesite kataloski broj filma :", "ž-1")
            answer(session, "Unesite naziv filma :", "Čovek sa Šarplanine")
            answer(session, "Unesite imena glavnih glumaca :", "Ђорђе Јовић")
            answer(session, "prvo slovo) :", "d")
            session.wait_for_text(PAUSE.strip())
            session.send_literal("x")
            menu_key(session, "7. NAZAD", "7")
            menu_key(session, "3. KRAJ RADA", "2")
            enrol(session, "Ana Anic", "11")
            session.send_literal("x")
            menu_key(session, "8. NAZAD", "4")
            answer(session, "iznajmljuje kasete :", "11")
            answer(session, "koji clan hoce da iznajmi :", "covek sa sarplanine")
            answer(session, "(D/N) ?", "n")
            session.wait_for_text(PAUSE.strip())
            check("Nazalost" not in session.text(), "the rental was refused:\n" + session.text())
            session.send_literal("x")
            end_the_work(session, "8")
        films = films_in(folder.read(FILM_FILE))
        check(films[0][:3] == ("COVEK SA SARPLANINE", "Djordje Jovic", "D"),
              "the film saved: %r" % (films[0],))
        members = members_in(folder.read(MEMBER_FILE))
        check(members[0][2] == ("COVEK SA SARPLANINE",), "the member's titles: %r" % (members,))


def test_letters_typed_in_an_eight_bit_locale():
    # The terminal's locale names ISO-8859-2, which carries the Serbian Latin letters; the
    # program reads its bytes as that set's characters, installed as a locale or not.
    with WorkFolder() as folder:
        with TmuxSession([PROGRAM], cwd=folder.path,
                         prefix="export LC_ALL=sr_RS.ISO-8859-2 2>/dev/null;") as session:
            menu_key(session, "3. KRAJ RADA", "2")
            menu_key(session, "8. NAZAD", "1")
            session.wait_for_text("novog clana :")
            session.send_bytes("Đorđe Čačak".encode("iso-8859-2"))
            session.send_keys("Enter")
            answer(session, "kartice novog clana :", "7")
            session.wait_for_text(PAUSE.strip())
            session.send_literal("x")
            end_the_work(session, "8")
        names = [m[0] for m in members_in(folder.read(MEMBER_FILE))]
        check(names == ["Djordje Cacak"], "the names saved: %r" % names)


run_checks(test_a_member_enrolled_in_serbian_letters,
           test_a_film_in_serbian_letters_is_rented_by_its_plain_letters,
           test_letters_typed_in_an_eight_bit_locale)
