// Looking a member up by card number: the number asked again in place until it is above 0, the
// member's card, or the answer repeated exactly as typed when nobody has that number.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "members/member_commands.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::Keys;

// Right behind " Unesite broj clanske kartice clana cije podatke zelite da vidite : " on window
// row 3.
constexpr int AnswerColumn = 70;
constexpr int AnswerRow = 4;

void PushClub(MemberList& list) {
    test::PushMembers(list, {{"Ana Anic", 11}, {"Boris Boric", 12}, {"Vesna Vesic", 13}});
}

TEST(ShowMemberByCardTest, TheMemberWithTheNumberIsShownOnAClearedWindow) {
    MemberList list;
    PushClub(list);
    test::CommandHarness h;
    // Leading blanks and zeros convert like any number.
    h.Run(Keys("  012<enter>x"), [&](Console& console) { ShowMemberByCard(console, list); });

    const ScreenImage& asking = h.terminal.timeline.front().screen;
    EXPECT_TRUE(test::ShowsAt(asking, 29, 1, " PODACI O CLANU ... "));
    EXPECT_TRUE(
        test::ShowsAt(asking, 2, AnswerRow,
                      " Unesite broj clanske kartice clana cije podatke zelite da vidite : "));
    EXPECT_EQ(asking.cursorColumn, AnswerColumn);
    EXPECT_EQ(asking.cursorRow, AnswerRow);

    EXPECT_TRUE(test::InteriorRowsAre(h.terminal.timeline.back().screen, 2,
                                      {
                                          "",
                                          "",
                                          "",
                                          " Prezime i ime clana : Boris Boric",
                                          " Broj clanske kartice : 12",
                                          " Clan je iznajmio sledece kasete : ",
                                          "",
                                          " Datum iznajmljivanja : 0/0/0.",
                                          " Status :  Nema dugovanja. ",
                                          "",
                                          test::PausePrompt,
                                          "",
                                      }));
    EXPECT_EQ(test::MembersOf(list).size(), 3u);
}

TEST(ShowMemberByCardTest, ANumberNobodyHasIsRepeatedExactlyAsTyped) {
    struct Case {
        std::vector<std::string> answers;  // the last one converts to a number above 0
        std::string line;
    };
    const Case cases[] = {
        {{"  0042"}, " Clan sa brojem clanske kartice   0042 ne postoji !"},
        // Not converting (12x gives 0), 0 and negative numbers are asked again in place.
        {{"0", "-3", "12x", "", "7"}, " Clan sa brojem clanske kartice 7 ne postoji !"},
        {{"+$1F"}, " Clan sa brojem clanske kartice +$1F ne postoji !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MemberList list;
        PushClub(list);
        test::CommandHarness h;
        std::string keys;
        std::vector<std::size_t> answerStarts;
        for (const std::string& answer : c.answers) {
            answerStarts.push_back(keys.size());
            keys += answer + "\r";
        }
        h.Run(keys + "x", [&](Console& console) { ShowMemberByCard(console, list); });

        for (const std::size_t start : answerStarts) {
            const ScreenImage& asking = h.terminal.timeline.at(start).screen;
            EXPECT_EQ(asking.cursorColumn, AnswerColumn);
            EXPECT_EQ(asking.cursorRow, AnswerRow);
            EXPECT_TRUE(test::InteriorRowIs(asking, AnswerRow + 1, ""));
        }
        // At column 1 of the row below the answer; the question stays.
        EXPECT_TRUE(
            test::InteriorRowsAre(h.Screen(), AnswerRow + 1, {c.line, "", test::PausePrompt}));
        EXPECT_TRUE(test::ShowsAt(h.Screen(), 2, AnswerRow, " Unesite broj clanske kartice"));
    }
}

TEST(ShowMemberByCardTest, AnEmptyRegisterFindsNobody) {
    MemberList list;
    test::CommandHarness h;
    h.Run(Keys("11<enter>x"), [&](Console& console) { ShowMemberByCard(console, list); });
    EXPECT_TRUE(test::InteriorRowsAre(h.Screen(), AnswerRow + 1,
                                      {" Clan sa brojem clanske kartice 11 ne postoji !"}));
}

}  // namespace
}  // namespace videoklub
