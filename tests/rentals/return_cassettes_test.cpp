// Returning cassettes: the member by card number, its card before and after, and every film
// its titles name back on the shelf.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rentals/rental_commands.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::AddMember;
using test::FilmSlot;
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

// The text is plain ASCII, one byte to a screen column, so its size also gives the width the
// cursor test needs: 56 characters.
constexpr const char* CardQuestion = " Unesite broj clanske kartice clana koji vraca kasete : ";
// The question and the card share this row: the card is drawn from where the question stood, so
// the expected rows of both count from here.
constexpr int CardRow = 4;

// Runs the command on a scripted keyboard. The films and members are passed by reference, so a
// test reads the effect of the return from its own objects afterwards. The keys must cover the
// answers and one key for each pause.
void Return(test::CommandHarness& h, const std::string& keys, FilmTable& films,
            MemberList& members) {
    h.Run(Keys(keys), [&](Console& console) { ReturnCassettes(console, films, members); });
}

// Each case starts from status 'N' and a set date, and must end with ten empty titles, date 0/0/0
// and no debt, whatever the titles matched. The cases differ in which films change status: one
// title brings back one film, so with two DUNE films rented out the first slot turns 'S' and the
// second stays 'Z'.
TEST(ReturnCassettesTest, EveryTitleOfAMemberWithDebtComesBack) {
    const struct {
        const char* name;
        std::vector<FilmSlot> films;
        std::vector<std::string> titles;
        // One character for each slot from 1, and its length sets how many slots are compared. The
        // trailing blank covers the first unused slot: "SZS " checks three films and that slot 4
        // is still empty.
        std::string statusesAfter;
    } cases[] = {
        {"ten titles",
         {{"F1", 'Z'},
          {"F2", 'Z'},
          {"F3", 'Z'},
          {"F4", 'Z'},
          {"F5", 'Z'},
          {"F6", 'Z'},
          {"F7", 'Z'},
          {"F8", 'Z'},
          {"F9", 'Z'},
          {"F10", 'Z'},
          {"F11", 'Z'}},
         {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"},
         "SSSSSSSSSSZ "},
        // Changing a member can leave a title behind an empty slot: it comes back too, or its
        // film would stay rented out with no member holding it.
        {"a title behind empty slots",
         {{"ALIEN", 'Z'}, {"BABE", 'Z'}, {"CASINO", 'Z'}},
         {"ALIEN", "", "", "", "CASINO"},
         "SZS "},
        // A film changed or deleted since it was rented: its title is emptied all the same.
        {"a title that names no film", {{"ALIEN", 'Z'}}, {"NESTAO", "ALIEN"}, "S "},
        {"two films of one title", {{"DUNE", 'Z'}, {"DUNE", 'Z'}}, {"DUNE"}, "SZ "},
        {"a film already on the shelf", {{"ALIEN", 'S'}}, {"ALIEN"}, "S "},
        // Empty titles name nothing, not even an empty slot.
        {"no titles at all", {{"ALIEN", 'Z'}}, {}, "Z "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilmTable films{};
        for (std::size_t slot = 0; slot < c.films.size(); ++slot) {
            // FilmsOf takes an initializer list, which can't be made from a vector, so each film
            // is built alone in a table of its own and copied out of slot 1. The films of a case
            // therefore share actors and catalogue number and differ only in title and status.
            films[slot] = FilmsOf({c.films[slot]})[0];
        }
        // The slots past the case's films need InitFilm too, since the comparison expects a blank
        // status there.
        for (std::size_t slot = c.films.size(); slot < FilmTableSize; ++slot) {
            InitFilm(films[slot]);
        }
        MemberList members;
        AddMember(members, "Ana Anic", 12, 'N', c.titles, {9, 3, 2027});
        test::CommandHarness h;

        // After the card number, x ends the pause under the card as it was and y the one under the
        // card after the return.
        Return(h, "12<enter>xy", films, members);

        EXPECT_EQ(StatusesOf(films, c.statusesAfter.size()), c.statusesAfter);
        const Member& ana = MemberWithCard(members, 12);
        EXPECT_EQ(TitlesOf(ana), TenSlots({}));
        EXPECT_EQ(test::DateOf(ana), (RentalDate{0, 0, 0}));
        EXPECT_EQ(GetMemberStatus(ana), MemberStatus::NoDebt);
    }
}

// Two titles and a date make the two cards differ in length as well as in text, so rows left over
// from the first card would show up in the second.
TEST(ReturnCassettesTest, TheCardIsShownBeforeAndAfterTheReturn) {
    FilmTable films = FilmsOf({{"ALIEN", 'Z'}, {"BABE", 'Z'}});
    MemberList members;
    AddMember(members, "Ana Anic", 12, 'N', {"ALIEN", "BABE"}, {9, 3, 2027});
    test::CommandHarness h;

    // Letters after the digits, 0 and a negative number are asked again.
    Return(h, "12a<enter>0<enter>-12<enter>12<enter>xy", films, members);

    // The interior starts at column 2, so the answer begins at 2 + 56 = 58. Four waits there mean
    // the question was put four times at the same place: three refused answers, then 12.
    const int answerColumn = 2 + static_cast<int>(std::string(CardQuestion).size());
    EXPECT_EQ(test::WaitsWithCursorAt(h.terminal.timeline, answerColumn, CardRow), 4);

    // The card before: on the frame's interior, cleared, from row 4; the pause below it.
    const ScreenImage* before =
        FirstScreenShowing(h.terminal.timeline, 2, CardRow, " Prezime i ime clana : Ana Anic");
    // The checks below dereference the screen, so the test must stop here if the card was never
    // shown.
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(ShowsAt(*before, 27, 1, "═ RAZDUZIVANJE CLANOVA ═"));
    const std::vector<std::string> cardBefore = {
        " Prezime i ime clana : Ana Anic",
        " Broj clanske kartice : 12",
        " Clan je iznajmio sledece kasete : ",
        "    ALIEN",
        "    BABE",
        "",
        " Datum iznajmljivanja : 9/3/2027.",
        " Status :  Nije placeno ",
        "",
        PausePrompt,
    };
    for (std::size_t line = 0; line < cardBefore.size(); ++line) {
        EXPECT_TRUE(InteriorRowIs(*before, CardRow + static_cast<int>(line), cardBefore[line]));
    }
    // The row above the card must be blank, which pins the card's start to row 4.
    EXPECT_TRUE(InteriorRowIs(*before, CardRow - 1, ""));

    const std::vector<std::string> cardAfter = {
        " Prezime i ime clana : Ana Anic",
        " Broj clanske kartice : 12",
        " Clan je iznajmio sledece kasete : ",
        "",
        " Datum iznajmljivanja : 0/0/0.",
        " Status :  Nema dugovanja. ",
        "",
        PausePrompt,
        "",
    };
    // With both titles gone the card is two rows shorter: the date moves from row 10 to 8 and the
    // pause prompt from 13 to 11.
    for (std::size_t line = 0; line < cardAfter.size(); ++line) {
        EXPECT_TRUE(InteriorRowIs(h.Screen(), CardRow + static_cast<int>(line), cardAfter[line]));
    }
    EXPECT_EQ(StatusesOf(films, 2), "SS");
}

// The member holds a title and a date under each status, so a return made by mistake would show in
// the records. A blank and an unfamiliar letter must act like 'D': only the status decides, not
// the titles held.
TEST(ReturnCassettesTest, AMemberWithoutDebtIsToldSoAfterTheCard) {
    for (const char status : {'D', ' ', 'X'}) {
        SCOPED_TRACE(std::string("status '") + status + "'");
        FilmTable films = FilmsOf({{"ALIEN", 'Z'}});
        MemberList members;
        AddMember(members, "Ana Anic", 12, status, {"ALIEN"}, {9, 3, 2027});
        test::CommandHarness h;

        // Two pauses: after the card, and after the message.
        Return(h, "12<enter>xy", films, members);

        // The card takes rows 4 to 10 with its one title; the pause prompt stands on row 12.
        EXPECT_TRUE(InteriorRowIs(h.Screen(), 12, PausePrompt));
        EXPECT_TRUE(InteriorRowIs(h.Screen(), 13, " Nemate dugovanja ! "));
        EXPECT_TRUE(InteriorRowIs(h.Screen(), 14, ""));
        EXPECT_TRUE(InteriorRowIs(h.Screen(), 15, PausePrompt));
        const Member& ana = MemberWithCard(members, 12);
        // Title, date, status and film must all be as they were set up; the status is compared
        // with the loop's own character, so even 'X' has to survive unchanged.
        EXPECT_EQ(TitlesOf(ana), TenSlots({"ALIEN"}));
        EXPECT_EQ(test::DateOf(ana), (RentalDate{9, 3, 2027}));
        EXPECT_EQ(GetMemberStatus(ana), status);
        EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::RentedOut);
    }
}

// The only member has card 12 and the answer is 13. No card is drawn, so a single key is enough
// for the one pause.
TEST(ReturnCassettesTest, ACardNoMemberHasChangesNothing) {
    FilmTable films = FilmsOf({{"ALIEN", 'Z'}});
    MemberList members;
    AddMember(members, "Ana Anic", 12, 'N', {"ALIEN"}, {9, 3, 2027});
    test::CommandHarness h;

    Return(h, "13<enter>x", films, members);

    // The message stands on row 5, right under the question, and the prompt on row 7.
    EXPECT_TRUE(
        InteriorRowIs(h.Screen(), CardRow + 1, " Clan sa tim brojem clanske kartice ne postoji !"));
    EXPECT_TRUE(InteriorRowIs(h.Screen(), CardRow + 3, PausePrompt));
    // Card 12 is looked up again after the run, which also shows that the member is still in the
    // list.
    EXPECT_EQ(GetMemberStatus(MemberWithCard(members, 12)), MemberStatus::NotPaid);
    EXPECT_EQ(TitlesOf(MemberWithCard(members, 12)), TenSlots({"ALIEN"}));
    EXPECT_EQ(GetFilmStatus(films[0]), FilmStatus::RentedOut);
}

}  // namespace
}  // namespace videoklub
