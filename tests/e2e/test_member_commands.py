"""The member commands on a real terminal: members enrolled (a card number asked again in place
until it is free), listed one card per screen, looked up by card number, the first one deleted,
saved at the end of work and found again on the next start in the reverse of the file's order.
The member file is checked byte for byte wherever its record layout fixes the bytes."""

import time

import menu_screens
from menu_screens import MAIN_MENU, MEMBERS_MENU
from tmux_session import TmuxSession
from videoklub_files import (MEMBER_FILE, MEMBER_RECORD_SIZE, WorkFolder, check, member_file,
                             member_record, program_from_arguments, run_checks)

PROGRAM = program_from_arguments()

PAUSE = " Pritisnite neki taster za nastavak rada ! "
# Where the enrolling command asks the card number: behind its question on screen row 5.
CARD_ANSWER = (46, 5)


def show(session, menu, name):
    try:
        session.wait_until(menu_screens.is_shown(menu), name, timeout=5)
    except AssertionError:
        raise AssertionError("%s:\n%s" % (name, menu_screens.differences(
            session.lines(), menu_screens.expected_rows(menu))))


def interior(session, row):
    """The text inside the frame on a screen row (columns 2 to 78), blanks cut at the right."""
    return session.row(row)[1:78].rstrip()


def check_interior(session, row, text):
    """The row inside the frame is the text (blanks at its right end are not told apart)."""
    check(interior(session, row) == text.rstrip(), "row %d is not %r:\n%s"
          % (row, text, session.text()))


def wait_interior(session, row, text):
    session.wait_until(lambda lines: lines[row - 1][1:78].rstrip() == text.rstrip(),
                       "%r inside the frame on row %d" % (text, row))


def wait_cursor(session, place, what):
    deadline = time.monotonic() + 5
    while session.cursor() != place:
        check(time.monotonic() < deadline, "%s: the cursor stands at %s, wanted %s\n%s"
              % (what, session.cursor(), place, session.text()))
        time.sleep(0.02)


def enrol(session, name, answers):
    """Key 1 of the members menu; every card answer but the last is refused in place."""
    session.send_literal("1")
    session.wait_for_text(" Unesite prezime i ime novog clana : ", row=4)
    session.send_literal(name)
    session.send_keys("Enter")
    session.wait_for_text(" Unesite broj clanske kartice novog clana : ", row=5)
    standing = ""
    for number, answer in enumerate(answers):
        # Each answer is typed over the one before, whose longer end stays visible.
        standing = answer + standing[len(answer):]
        session.send_literal(answer)
        session.wait_for_text(" Unesite broj clanske kartice novog clana : " + standing, row=5)
        session.send_keys("Enter")
        if number + 1 < len(answers):
            # Refused: asked again where the answer began, without a message.
            wait_cursor(session, CARD_ANSWER, "after the card answer %r" % answer)
            check_interior(session, 6, "")
    wait_interior(session, 12, " %s je postao-la novi clan kluba !" % name)
    check_interior(session, 5, " Prezime i ime clana : " + name)
    check_interior(session, 6, " Broj clanske kartice : " + answers[-1])
    check_interior(session, 10, " Status :  Nema dugovanja. ")
    check_interior(session, 14, PAUSE)
    session.send_literal(" ")
    show(session, MEMBERS_MENU, "the members menu after enrolling %s" % name)


def list_all(session, names):
    """Key 6: one card per screen in list order; the key after the last one brings the menu."""
    session.send_literal("6")
    for name in names:
        wait_interior(session, 5, " Prezime i ime clana : " + name)
        check_interior(session, 12, PAUSE)
        session.send_literal("x")
    show(session, MEMBERS_MENU, "the members menu after the listing")


def end_of_work(session):
    session.send_literal("8")
    show(session, MAIN_MENU, "the main menu")
    session.send_literal("3")
    status = session.wait_exit()
    check(status == 0, "exit status %s after the end of work" % status)


def fixed_bytes(record):
    """The bytes of a member record that its layout fixes: the name's length and characters, the
    card number, the length byte of each title slot and its characters, the date and the
    status. The bytes behind a text's length carry no meaning and are left out."""
    fixed = bytearray(record[0:1 + record[0]])
    fixed += record[21:23]
    for slot in range(10):
        offset = 23 + 256 * slot
        fixed += record[offset:offset + 1 + record[offset]]
    fixed += record[2583:2590]
    return bytes(fixed)


def check_member_file(folder, members, when):
    data = folder.read(MEMBER_FILE)
    check(len(data) == len(members) * MEMBER_RECORD_SIZE,
          "%s: Clanovi.dat holds %d bytes for %d members" % (when, len(data), len(members)))
    for index, (name, card) in enumerate(members):
        record = data[index * MEMBER_RECORD_SIZE:(index + 1) * MEMBER_RECORD_SIZE]
        wanted = member_record(name, card)
        check(fixed_bytes(record) == fixed_bytes(wanted),
              "%s: record %d is %r..., wanted %s with card %d"
              % (when, index + 1, record[:24], name, card))


def test_enrol_list_look_up_delete_and_save():
    with WorkFolder(members=member_file([("Ana Anic", 11)])) as folder:
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            show(session, MAIN_MENU, "the main menu at start")
            session.send_literal("2")
            show(session, MEMBERS_MENU, "the members menu")

            # 0, Ana's 11 and 12x are refused; 21 is typed over 12x and shows as 21x.
            enrol(session, "Petar Petrovic", ["0", "11", "12x", "21"])
            enrol(session, "Mila Milic", ["22"])

            # Refused: the name differs from Petar's only in case.
            session.send_literal("1")
            session.wait_for_text(" Unesite prezime i ime novog clana : ", row=4)
            session.send_literal("PETAR PETROVIC")
            session.send_keys("Enter")
            wait_interior(session, 5, " Clan PETAR PETROVIC vec postoji u evidenciji !")
            check_interior(session, 7, PAUSE)
            session.send_literal("x")
            show(session, MEMBERS_MENU, "the members menu after the refusal")

            list_all(session, ["Mila Milic", "Petar Petrovic", "Ana Anic"])

            session.send_literal("3")
            session.wait_for_text(" Unesite broj clanske kartice clana cije podatke", row=4)
            session.send_literal("  0099")
            session.send_keys("Enter")
            wait_interior(session, 5, " Clan sa brojem clanske kartice   0099 ne postoji !")
            session.send_literal("x")
            show(session, MEMBERS_MENU, "the members menu after a card nobody has")

            session.send_literal("3")
            session.wait_for_text(" Unesite broj clanske kartice clana cije podatke", row=4)
            session.send_literal("21")
            session.send_keys("Enter")
            wait_interior(session, 5, " Prezime i ime clana : Petar Petrovic")
            check_interior(session, 4, "")
            session.send_literal("x")
            show(session, MEMBERS_MENU, "the members menu after a member's card")

            # The member enrolled last is the first one.
            session.send_literal("2")
            wait_interior(session, 4, " Prvi clan u listi je : ")
            check_interior(session, 5, " Prezime i ime clana : Mila Milic")
            session.send_literal("x")
            wait_interior(session, 4, " Ovaj clan vise ne postoji u nasoj evidenciji !")
            session.send_literal("x")
            show(session, MEMBERS_MENU, "the members menu after deleting")

            end_of_work(session)

        # Saved from the head: Petar, then Ana.
        check_member_file(folder, [("Petar Petrovic", 21), ("Ana Anic", 11)], "first save")

        # Loading pushes each record at the head: Ana comes first now.
        with TmuxSession([PROGRAM], cwd=folder.path) as session:
            show(session, MAIN_MENU, "the main menu at the second start")
            session.send_literal("2")
            show(session, MEMBERS_MENU, "the members menu at the second start")
            list_all(session, ["Ana Anic", "Petar Petrovic"])
            end_of_work(session)

        check_member_file(folder, [("Ana Anic", 11), ("Petar Petrovic", 21)], "second save")


run_checks(test_enrol_list_look_up_delete_and_save)
