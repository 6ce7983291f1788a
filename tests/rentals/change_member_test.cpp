// Changing a member's data: the member by position from the head of the list, its films back
// on the shelf, a new name no member bears, and new films rented to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rentals/rental_commands.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
#include "support/decoded_keys.h"
#include "support/expect_stop.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::AddMember;
using test::FilmsOf;
using test::FirstScreenShowing;
using test::InteriorRowIs;
using test::Keys;
using test::MemberWithCard;
using test::PausePrompt;
using test::ShowsAt;
using test::StatusesOf;
using test::TenSlots;
using test::TitlesOf;

constexpr const char* PositionQuestion = " Unesite poziciju clana koga zelite da promenite : ";
constexpr const char* NameQuestion = " Unesite novo prezime i ime : ";
constexpr const char* FilmsQuestion = " Unesite nove filmove :";
constexpr const char* AnotherQuestion = " Da li zelite da iznajmite jos neku kasetu (D/N) ?";
constexpr const char* NoSuchFilm = " Film sa takvim imenom ne postoji u evidenciji !";

// The count line and the name question stand on screen row 4; the panel of new films begins
// on row 5 with its question, and a message follows on row 6.
constexpr int CountRow = 4;
constexpr int NameRow = 4;
constexpr int FilmsRow = 5;
constexpr std::uint16_t NoSuchFilmWaitMs = 50000;

void Change(test::CommandHarness& h, const std::string& keys, FilmTable& films,
            MemberList& members) {
    h.Run(Keys(keys), [&](Console& console) { ChangeMember(console, films, members); });
}

TEST(ChangeMemberTest, AnEmptyRegisterHasNoMemberToChange) {
    FilmTable films = FilmsOf({{"ALIEN", 'S'}});
    MemberList members;
    test::CommandHarness h;
    Change(h, "x", films, members);

    EXPECT_TRUE(ShowsAt(h.Screen(), 23, 1, "═ PROMENA PODATAKA O CLANOVIMA ═"));
    EXPECT_TRUE(InteriorRowIs(h.Screen(), CountRow, " U evidenciji kluba ukupno ima 0 clanova !"));
    EXPECT_TRUE(InteriorRowIs(h.Screen(), CountRow + 1, " Nazalost nema clanova u evidenciji !"));
    EXPECT_TRUE(InteriorRowIs(h.Screen(), CountRow + 3, PausePrompt));
    EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::OnShelf);
}

TEST(ChangeMemberTest, ThePositionCountsFromTheHeadOfTheList) {
    // Pushed in the order 1, 2, 3: member 3 is the head.
    const struct {
        const char* position;
        std::int16_t card;
    } cases[] = {{"1", 3}, {"2", 2}, {"3", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("position ") + c.position);
        FilmTable films = FilmsOf({{"ALIEN", 'Z'}});
        MemberList members;
        AddMember(members, "Prvi", 1, 'D');
        AddMember(members, "Drugi", 2, 'D');
        AddMember(members, "Treci", 3, 'D');
        test::CommandHarness h;

        // 0, a number above the count and letters after the digits are asked again.
        Change(h,
               std::string("0<enter>4<enter>1x<enter>") + c.position +
                   "<enter>x"
                   "Novo Ime<enter>alien<enter>n<enter>x",
               films, members);

        const ScreenImage* asked =
            FirstScreenShowing(h.terminal.timeline, 2, CountRow + 1, PositionQuestion);
        ASSERT_NE(asked, nullptr);
        EXPECT_TRUE(InteriorRowIs(*asked, CountRow, " U evidenciji kluba ukupno ima 3 clanova !"));
        const int answerColumn = 2 + static_cast<int>(std::string(PositionQuestion).size());
        EXPECT_EQ(test::WaitsWithCursorAt(h.terminal.timeline, answerColumn, CountRow + 1), 4);
        const char* names[] = {"Prvi", "Drugi", "Treci"};
        for (std::int16_t card = 1; card <= 3; ++card) {
            EXPECT_EQ(GetMemberName(MemberWithCard(members, card)).Text(),
                      card == c.card ? "Novo Ime" : names[card - 1])
                << card;
        }
    }
}

TEST(ChangeMemberTest, TheNewNameIsOneNoMemberBearsAndKeepsTwentyCharacters) {
    FilmTable films = FilmsOf({{"ALIEN", 'Z'}});
    MemberList members;
    AddMember(members, "Ana Anicic Jovanovic", 1, 'D');
    AddMember(members, "Petar Petrovic", 2, 'D');
    test::CommandHarness h;

    // The member's own name in another case, then the other member's, are asked again; a
    // longer name never equals a stored one and is cut to twenty characters, which then equal
    // the other member's name.
    Change(h,
           "1<enter>x"
           "PETAR PETROVIC<enter>ana anicic jovanovic<enter>Ana Anicic Jovanovicx<enter>"
           "alien<enter>n<enter>x",
           films, members);

    EXPECT_EQ(GetMemberName(MemberWithCard(members, 2)).Text(), "Ana Anicic Jovanovic");
    EXPECT_EQ(GetMemberName(MemberWithCard(members, 1)).Text(), "Ana Anicic Jovanovic");
    const int answerColumn = 2 + static_cast<int>(std::string(NameQuestion).size());
    EXPECT_EQ(test::WaitsWithCursorAt(h.terminal.timeline, answerColumn, NameRow), 3);
}

// A name of 19 letters and "Lj" keeps the 19: the letter written as two goes whole or not at
// all, and the check against the other names sees the name as typed.
TEST(ChangeMemberTest, TheCutToTwentyCharactersNeverSplitsALetterWrittenAsTwo) {
    const std::string a19(19, 'A');
    FilmTable films = FilmsOf({{"ALIEN", 'S'}});
    MemberList members;
    AddMember(members, a19 + "L", 1, 'D');
    test::CommandHarness h;
    h.terminal.TypeKeys(test::DecodedKeys("1\rx" + a19 + "\xd0\x89\ralien\rn\rx"));
    h.Run("", [&](Console& console) { ChangeMember(console, films, members); });
    EXPECT_EQ(GetMemberName(MemberWithCard(members, 1)).Text(), a19);
}

TEST(ChangeMemberTest, TheOldFilmsGoBackAndTheNewOnesAreRentedFromSlotOne) {
    // Slots 5 to 30 are empty: the member's empty titles name the first of them.
    FilmTable films = FilmsOf({{"ALIEN", 'Z'}, {"BABE", 'Z'}, {"CASINO", 'S'}, {"DUNE", 'S'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'N', {"ALIEN", "BABE", "", "NESTAO"}, {1, 1, 2020});
    test::CommandHarness h;
    h.terminal.today = {2027, 3, 9, 2};

    // ALIEN, back on the shelf, can be rented again.
    Change(h,
           "1<enter>x"
           "Novo Ime<enter>"
           "casino<enter>d<enter>Alien<enter>n<enter>x",
           films, members);

    EXPECT_EQ(StatusesOf(films, 6), "ZSZSS ");
    const Member& member = MemberWithCard(members, 7);
    // The title that names no film stays in its slot.
    EXPECT_EQ(TitlesOf(member), TenSlots({"CASINO", "ALIEN", "", "NESTAO"}));
    EXPECT_EQ(test::DateOf(member), (RentalDate{9, 3, 2027}));
    EXPECT_EQ(GetMemberStatus(member), MemberStatus::NotPaid);

    // The card before the change, from row 4.
    const ScreenImage* before =
        FirstScreenShowing(h.terminal.timeline, 2, 4, " Prezime i ime clana : Ana Anic");
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(InteriorRowIs(*before, 7, "    ALIEN"));
    EXPECT_TRUE(InteriorRowIs(*before, 9, "    NESTAO"));

    // The new films' panel below the name line, the question at its top-left.
    const ScreenImage* firstFilm =
        FirstScreenShowing(h.terminal.timeline, 2, FilmsRow, FilmsQuestion);
    ASSERT_NE(firstFilm, nullptr);
    EXPECT_TRUE(InteriorRowIs(*firstFilm, NameRow, std::string(NameQuestion) + "Novo Ime"));
    EXPECT_TRUE(InteriorRowIs(*firstFilm, FilmsRow + 1, ""));
    // A film rented writes nothing; the question follows below the title.
    EXPECT_NE(FirstScreenShowing(h.terminal.timeline, 2, FilmsRow + 1, AnotherQuestion), nullptr);

    // The card after the change fills the frame's interior from its top row.
    const std::vector<std::string> cardAfter = {
        " Prezime i ime clana : Novo Ime",
        " Broj clanske kartice : 7",
        " Clan je iznajmio sledece kasete : ",
        "    CASINO",
        "    ALIEN",
        "    NESTAO",
        "",
        " Datum iznajmljivanja : 9/3/2027.",
        " Status :  Nije placeno ",
        "",
        PausePrompt,
    };
    for (std::size_t line = 0; line < cardAfter.size(); ++line) {
        EXPECT_TRUE(InteriorRowIs(h.Screen(), 2 + static_cast<int>(line), cardAfter[line]));
    }
}

TEST(ChangeMemberTest, ARunThatRentsNothingKeepsTheStatusAndDate) {
    FilmTable films = FilmsOf({{"ALIEN", 'Z'}, {"DUNE", 'Z'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'N', {"ALIEN"}, {5, 5, 2020});
    test::CommandHarness h;

    Change(h,
           "1<enter>x"
           "Novo<enter>"
           "dune<enter>n<enter>x",
           films, members);

    const ScreenImage* rented =
        FirstScreenShowing(h.terminal.timeline, 2, FilmsRow + 1, " Trazeni film je izdat !");
    ASSERT_NE(rented, nullptr);
    EXPECT_TRUE(ShowsAt(*rented, 2, FilmsRow + 2, AnotherQuestion));
    EXPECT_EQ(StatusesOf(films, 2), "SZ");
    const Member& member = MemberWithCard(members, 7);
    EXPECT_EQ(GetMemberName(member).Text(), "Novo");
    EXPECT_EQ(TitlesOf(member), TenSlots({}));
    EXPECT_EQ(GetMemberStatus(member), MemberStatus::NotPaid);
    EXPECT_EQ(test::DateOf(member), (RentalDate{5, 5, 2020}));
}

TEST(ChangeMemberTest, ATitleThatNamesNoFilmWaitsFiftySecondsAndAsksForTheNextTitle) {
    FilmTable films = FilmsOf({{"ALIEN", 'S'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D');
    test::CommandHarness h;

    // An unknown title, then an empty line; the next title is typed during the second wait
    // and read after it.
    h.terminal.Type(
        Keys("1<enter>x"
             "Novo<enter>"
             "nema<enter><enter>"));
    h.terminal.TypeAhead(Keys("alien<enter>"));
    Change(h, "n<enter>x", films, members);

    EXPECT_EQ(h.terminal.waits, (std::vector<std::uint16_t>{NoSuchFilmWaitMs, NoSuchFilmWaitMs}));
    std::vector<const ScreenImage*> delays;
    for (const test::Shown& shown : h.terminal.timeline) {
        if (shown.delay) {
            delays.push_back(&shown.screen);
        }
    }
    ASSERT_EQ(delays.size(), 2u);
    // The message stands during the wait, and no question for another cassette follows it.
    EXPECT_TRUE(InteriorRowIs(*delays[0], FilmsRow, std::string(FilmsQuestion) + "nema"));
    EXPECT_TRUE(InteriorRowIs(*delays[0], FilmsRow + 1, NoSuchFilm));
    EXPECT_TRUE(InteriorRowIs(*delays[0], FilmsRow + 2, ""));
    EXPECT_TRUE(InteriorRowIs(*delays[1], FilmsRow, FilmsQuestion));
    EXPECT_TRUE(InteriorRowIs(*delays[1], FilmsRow + 1, NoSuchFilm));

    EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::RentedOut);
    EXPECT_EQ(TitlesOf(MemberWithCard(members, 7)), TenSlots({"ALIEN"}));
}

TEST(ChangeMemberTest, WithNoFilmInTheCatalogueTheLoopEndsAfterTheWait) {
    FilmTable films = FilmsOf({});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'N', {"ALIEN"}, {5, 5, 2020});
    test::CommandHarness h;

    Change(h,
           "1<enter>x"
           "Novo<enter>"
           "alien<enter>x",
           films, members);

    EXPECT_EQ(h.terminal.waits, (std::vector<std::uint16_t>{NoSuchFilmWaitMs}));
    const Member& member = MemberWithCard(members, 7);
    EXPECT_EQ(TitlesOf(member), TenSlots({"ALIEN"}));
    EXPECT_EQ(GetMemberStatus(member), MemberStatus::NotPaid);
    EXPECT_TRUE(InteriorRowIs(h.Screen(), 2, " Prezime i ime clana : Novo"));
}

TEST(ChangeMemberTest, TheEleventhFilmStaysOnTheShelfAndEndsTheRun) {
    FilmTable films = test::ElevenFilmsOnTheShelf();
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D');
    test::CommandHarness h;

    std::string keys =
        "1<enter>x"
        "Novo<enter>";
    keys += test::KeysRentingTenFilms();
    keys += "f11<enter>xy";
    Change(h, keys, films, members);

    EXPECT_EQ(
        TitlesOf(MemberWithCard(members, 7)),
        (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}));
    EXPECT_EQ(StatusesOf(films, 11), "ZZZZZZZZZZS");
    // The message is held for a key before the card after the change, with the ten titles.
    const auto& timeline = h.terminal.timeline;
    ASSERT_GE(timeline.size(), 2u);
    const ScreenImage& held = timeline[timeline.size() - 2].screen;
    EXPECT_TRUE(test::ShowsAt(held, 2, 6, " Clan ne moze iznajmiti vise od 10 kaseta !"))
        << "the message of the eleventh film";
    EXPECT_TRUE(InteriorRowIs(h.Screen(), 14, "    F10"));
    EXPECT_TRUE(InteriorRowIs(h.Screen(), 15, ""));
    EXPECT_TRUE(InteriorRowIs(h.Screen(), 16, " Datum iznajmljivanja : 22/12/2026."));
}

TEST(ChangeMemberTest, TheFilmsAreBackBeforeTheNameIsAskedAndCtrlCThereIsTheBreak) {
    FilmTable films = FilmsOf({{"ALIEN", 'Z'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'N', {"ALIEN"}, {5, 5, 2020});
    test::CommandHarness h;
    h.terminal.Type(
        Keys("1<enter>x"
             "No<ctrl-c>"));

    test::ExpectStop(255, "", [&] { ChangeMember(h.console, films, members); });

    EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::OnShelf);
    const Member& member = MemberWithCard(members, 7);
    EXPECT_EQ(GetMemberName(member).Text(), "Ana Anic");
    EXPECT_EQ(TitlesOf(member), TenSlots({"ALIEN"}));
}

}  // namespace
}  // namespace videoklub
