// Renting cassettes as the operator works it: the member by card number, the films by title,
// and what the catalogue and the member hold afterwards.
#include <gtest/gtest.h>

#include <string>

#include "rentals/rental_commands.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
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
using test::WaitsWithCursorAt;

constexpr const char* CardQuestion =
    " Unesite broj clanske kartice clana koji iznajmljuje kasete : ";
constexpr const char* TitleQuestion = " Unesite ime filma koji clan hoce da iznajmi : ";
constexpr const char* AnotherQuestion = " Da li zelite da iznajmite jos neku kasetu (D/N) ?";
constexpr const char* NoSuchFilm = " Film sa takvim imenom ne postoji u evidenciji !";
constexpr const char* AlreadyRented = " Nazalost, taj film je iznajmljen !";

// The card-number question stands on screen row 4, the panel of titles begins on row 5 and
// its title question on row 7.
constexpr int CardRow = 4;
constexpr int TitleRow = 7;

void Rent(test::CommandHarness& h, const std::string& keys, FilmTable& films, MemberList& members) {
    h.Run(Keys(keys), [&](Console& console) { RentCassettes(console, films, members); });
}

TEST(RentCassettesTest, ThreeFilmsInOneRunGoToTheMemberWithTodaysDate) {
    FilmTable films = FilmsOf({{"ALIEN", 'S'}, {"BABE", 'S'}, {"CASINO", 'S'}, {"DUNE", 'S'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D', {"STARI FILM"}, {1, 2, 2003});
    test::CommandHarness h;
    h.terminal.today = {2027, 3, 9, 2};

    // Blanks before the card number; titles in lower and mixed case; the question for
    // another cassette asked again in place after an empty answer and a letter other than D/N.
    Rent(h,
         "  7<enter>alien<enter>d<enter>Babe<enter><enter>x<enter>D<enter>cAsInO<enter>n<enter>"
         "<enter>",
         films, members);

    const Member& ana = MemberWithCard(members, 7);
    EXPECT_EQ(TitlesOf(ana), TenSlots({"ALIEN", "BABE", "CASINO"}));
    EXPECT_EQ(test::DateOf(ana), (RentalDate{9, 3, 2027}));
    EXPECT_EQ(GetMemberStatus(ana), MemberStatus::NotPaid);
    EXPECT_EQ(StatusesOf(films, 5), "ZZZS ");

    // The first title question: the frame, the card-number line above the panel.
    const auto& timeline = h.terminal.timeline;
    const ScreenImage* firstTitle = FirstScreenShowing(timeline, 2, TitleRow, TitleQuestion);
    ASSERT_NE(firstTitle, nullptr);
    EXPECT_TRUE(ShowsAt(*firstTitle, 1, 1, "╔═════"));
    EXPECT_TRUE(ShowsAt(*firstTitle, 27, 1, "═ IZNAJMLJIVANJE KASETA ═"));
    EXPECT_TRUE(ShowsAt(*firstTitle, 76, 1, "═══╗ "));
    EXPECT_TRUE(InteriorRowIs(*firstTitle, CardRow, std::string(CardQuestion) + "  7"));
    EXPECT_TRUE(InteriorRowIs(*firstTitle, CardRow + 1, ""));
    EXPECT_TRUE(InteriorRowIs(*firstTitle, TitleRow - 1, ""));
    EXPECT_TRUE(ShowsAt(*firstTitle, 79, TitleRow, "║"));
    EXPECT_TRUE(ShowsAt(*firstTitle, 76, 25, "═══╝ "));

    // A film rented writes nothing: the question follows on the row below the title.
    const ScreenImage* afterAlien = FirstScreenShowing(timeline, 2, TitleRow + 1, AnotherQuestion);
    ASSERT_NE(afterAlien, nullptr);
    EXPECT_TRUE(ShowsAt(*afterAlien, 2, TitleRow, std::string(TitleQuestion) + "alien"));

    // The last screen: the pause prompt below the answer, in the panel.
    EXPECT_TRUE(ShowsAt(h.Screen(), 2, TitleRow, std::string(TitleQuestion) + "cAsInO"));
    EXPECT_TRUE(ShowsAt(h.Screen(), 2, TitleRow + 1, std::string(AnotherQuestion) + "n"));
    EXPECT_TRUE(ShowsAt(h.Screen(), 2, TitleRow + 3, PausePrompt));
    EXPECT_TRUE(ShowsAt(h.Screen(), 2, CardRow, std::string(CardQuestion) + "  7"));
}

TEST(RentCassettesTest, TheAnotherCassetteQuestionIsAskedAgainInPlace) {
    FilmTable films = FilmsOf({{"ALIEN", 'S'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D');
    test::CommandHarness h;
    Rent(h, "7<enter>alien<enter>x<enter>n<enter>z", films, members);

    // The first key of each answer is awaited right behind the question.
    const int answerColumn = 2 + static_cast<int>(std::string(AnotherQuestion).size());
    EXPECT_EQ(WaitsWithCursorAt(h.terminal.timeline, answerColumn, TitleRow + 1), 2);
    EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::RentedOut);
}

TEST(RentCassettesTest, TitlesThatNameNoFilmOnTheShelfRentNothing) {
    // Two films of one title: only the first slot's is found, rented out, while the second is
    // on the shelf. The table has empty slots, which an empty line does not name.
    FilmTable films = FilmsOf({{"DUNE", 'Z'}, {"DUNE", 'S'}, {"ALIEN", 'S'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D', {"STARI FILM"}, {1, 2, 2003});
    test::CommandHarness h;

    Rent(h, "7<enter><enter>d<enter>dune<enter>d<enter>nema ga<enter>n<enter>x", films, members);

    const Member& ana = MemberWithCard(members, 7);
    // The titles become empty, the status and the date stay.
    EXPECT_EQ(TitlesOf(ana), TenSlots({}));
    EXPECT_EQ(GetMemberStatus(ana), MemberStatus::NoDebt);
    EXPECT_EQ(test::DateOf(ana), (RentalDate{1, 2, 2003}));
    EXPECT_EQ(StatusesOf(films, 4), "ZSS ");

    // The message stands below the title, the question below the message.
    for (const char* message : {NoSuchFilm, AlreadyRented}) {
        SCOPED_TRACE(message);
        const ScreenImage* screen =
            FirstScreenShowing(h.terminal.timeline, 2, TitleRow + 1, message);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(ShowsAt(*screen, 2, TitleRow + 2, AnotherQuestion));
    }
}

TEST(RentCassettesTest, AFilmRentedEarlierInTheRunIsRentedOut) {
    FilmTable films = FilmsOf({{"ALIEN", 'S'}, {"BABE", 'S'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D');
    test::CommandHarness h;

    Rent(h, "7<enter>alien<enter>d<enter>ALIEN<enter>d<enter>babe<enter>n<enter>x", films, members);

    EXPECT_EQ(TitlesOf(MemberWithCard(members, 7)), TenSlots({"ALIEN", "BABE"}));
    EXPECT_EQ(StatusesOf(films, 2), "ZZ");
    EXPECT_NE(FirstScreenShowing(h.terminal.timeline, 2, TitleRow + 1, AlreadyRented), nullptr);
}

TEST(RentCassettesTest, OnlyAMemberWithoutDebtOrWithoutStatusRents) {
    const struct {
        char status;
        bool rents;
    } cases[] = {{'D', true}, {' ', true}, {'N', false}, {'X', false}, {'\0', false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("status '") + c.status + "'");
        FilmTable films = FilmsOf({{"ALIEN", 'S'}});
        MemberList members;
        AddMember(members, "Ana Anic", 7, c.status, {"STARI FILM"}, {1, 2, 2003});
        test::CommandHarness h;
        Rent(h, c.rents ? "7<enter>alien<enter>n<enter>x" : "7<enter>x", films, members);

        const Member& ana = MemberWithCard(members, 7);
        if (c.rents) {
            EXPECT_EQ(TitlesOf(ana), TenSlots({"ALIEN"}));
            EXPECT_EQ(GetMemberStatus(ana), MemberStatus::NotPaid);
            EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::RentedOut);
        } else {
            EXPECT_TRUE(
                InteriorRowIs(h.Screen(), CardRow + 1,
                              " Odbija se zahtev! Imate neizmirena dugovanja za iznajmljene "
                              "kasete !"));
            EXPECT_TRUE(ShowsAt(h.Screen(), 2, CardRow + 3, PausePrompt));
            EXPECT_EQ(TitlesOf(ana), TenSlots({"STARI FILM"}));
            EXPECT_EQ(GetMemberStatus(ana), c.status);
            EXPECT_EQ(test::DateOf(ana), (RentalDate{1, 2, 2003}));
            EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::OnShelf);
        }
    }
}

TEST(RentCassettesTest, ACardNumberIsAskedAgainUntilItIsAboveZeroAndThenLookedUp) {
    FilmTable films = FilmsOf({{"ALIEN", 'S'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D');
    test::CommandHarness h;

    // Letters after the digits, 0, a negative number and an empty line are asked again.
    Rent(h, "7x<enter>0<enter>-7<enter><enter>8<enter>x", films, members);

    // Each of the five answers is awaited at the same place, right behind the question.
    const int answerColumn = 2 + static_cast<int>(std::string(CardQuestion).size());
    EXPECT_EQ(WaitsWithCursorAt(h.terminal.timeline, answerColumn, CardRow), 5);
    EXPECT_TRUE(InteriorRowIs(h.Screen(), CardRow + 1, " Vi niste clan ovog video kluba !"));
    EXPECT_TRUE(ShowsAt(h.Screen(), 2, CardRow + 3, PausePrompt));
    EXPECT_EQ(GetMemberStatus(MemberWithCard(members, 7)), MemberStatus::NoDebt);
    EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::OnShelf);
}

TEST(RentCassettesTest, TheEleventhFilmStaysOnTheShelfAndEndsTheRun) {
    FilmTable films = test::ElevenFilmsOnTheShelf();
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D');
    test::CommandHarness h;

    std::string keys = "7<enter>";
    keys += test::KeysRentingTenFilms();
    // No question follows the eleventh: the pause comes at once.
    keys += "f11<enter>x";
    Rent(h, keys, films, members);

    EXPECT_EQ(
        TitlesOf(MemberWithCard(members, 7)),
        (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}));
    EXPECT_EQ(StatusesOf(films, 12), "ZZZZZZZZZZS ");
    EXPECT_TRUE(
        InteriorRowIs(h.Screen(), TitleRow + 1, " Clan ne moze iznajmiti vise od 10 kaseta !"));
    EXPECT_TRUE(ShowsAt(h.Screen(), 2, TitleRow + 3, PausePrompt));
}

TEST(RentCassettesTest, CtrlCAtTheQuestionIsTheBreak) {
    FilmTable films = FilmsOf({{"ALIEN", 'S'}});
    MemberList members;
    AddMember(members, "Ana Anic", 7, 'D');
    test::CommandHarness h;
    h.terminal.Type(Keys("7<enter>alien<enter><ctrl-c>"));
    test::ExpectStop(255, "", [&] { RentCassettes(h.console, films, members); });
    // The film was rented at once; the titles, written at the end, never reached the member.
    EXPECT_EQ(TitlesOf(MemberWithCard(members, 7)), TenSlots({}));
}

}  // namespace
}  // namespace videoklub
