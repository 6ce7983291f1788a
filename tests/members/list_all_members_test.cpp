// Listing every member: one card per screen from the head, the window cleared after each key, no
// pause after the last; the message of an empty register.
#include <gtest/gtest.h>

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
using test::NameAndCard;

// Rows 2 to 24, the whole interior, blank.
::testing::AssertionResult BlankInterior(const ScreenImage& screen) {
    // Both ends counted, rows 2 to 24 are 23 rows; with fewer texts, leftovers at the bottom would
    // go unnoticed.
    return test::InteriorRowsAre(screen, 2, std::vector<std::string>(23, ""));
}

TEST(ListAllMembersTest, EachMemberGetsAScreenOfItsOwnHeadFirst) {
    MemberList list;
    test::PushMembers(list, {{"Ana Anic", 11}, {"Boris Boric", 12}, {"Vesna Vesic", 13}});
    test::CommandHarness h;
    // Three keys for three cards; a fourth pause would run the script dry.
    h.Run(Keys("abc"), [&](Console& console) { ListAllMembers(console, list); });

    // Pushing puts a member in front of the ones before it, so the cards are expected in the
    // reverse of the order given: 13, 12, 11.
    const std::vector<std::pair<std::string, std::string>> cards = {
        {"Vesna Vesic", "13"}, {"Boris Boric", "12"}, {"Ana Anic", "11"}};
    // The timeline holds one screen for each key awaited, so entry i is card i with its pause. The
    // size is asserted, not just expected, because the loop below indexes the timeline by the
    // number of cards.
    ASSERT_EQ(h.terminal.timeline.size(), cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(cards[i].first);
        const ScreenImage& screen = h.terminal.timeline[i].screen;
        EXPECT_TRUE(test::ShowsAt(screen, 24, 1, " PREGLED PODATAKA SVIH CLANOVA "));
        // Nothing of the card before it is left.
        EXPECT_TRUE(test::InteriorRowsAre(screen, 2,
                                          {
                                              "",
                                              "",
                                              "",
                                              " Prezime i ime clana : " + cards[i].first,
                                              " Broj clanske kartice : " + cards[i].second,
                                              " Clan je iznajmio sledece kasete : ",
                                              "",
                                              " Datum iznajmljivanja : 0/0/0.",
                                              " Status :  Nema dugovanja. ",
                                              "",
                                              test::PausePrompt,
                                              "",
                                          }));
    }
    // The last key clears the window and ends the command; the frame stays.
    EXPECT_TRUE(BlankInterior(h.Screen()));
    EXPECT_TRUE(test::ShowsAt(h.Screen(), 24, 1, " PREGLED PODATAKA SVIH CLANOVA "));
    EXPECT_EQ(test::MembersOf(list).size(), 3u);
}

// The rows are given from screen row 2, so the third text is screen row 4, which is window row 3.
// An empty list still waits for one key.
TEST(ListAllMembersTest, AnEmptyRegisterShowsItsMessageAtColumnThreeOfRowThree) {
    MemberList list;
    test::CommandHarness h;
    h.Run(Keys("x"), [&](Console& console) { ListAllMembers(console, list); });
    ASSERT_EQ(h.terminal.timeline.size(), 1u);
    EXPECT_TRUE(test::InteriorRowsAre(h.terminal.timeline[0].screen, 2,
                                      {
                                          "",
                                          "",
                                          "   Ne postoji nijedan clan u evidenciji !",
                                          "",
                                          test::PausePrompt,
                                          "",
                                      }));
    // The timeline's one entry was taken before the key, with the message still there; the cleared
    // window shows in the final screen.
    EXPECT_TRUE(BlankInterior(h.Screen()));
}

// One harness serves three commands and its timeline grows from one to the next, so the screens
// wanted are found by counting keys.
TEST(ListAllMembersTest, TheMemberEnrolledLastIsListedFirstAndDeletedNext) {
    MemberList list;
    test::PushMembers(list, {{"Ana Anic", 11}, {"Boris Boric", 12}});
    test::CommandHarness h;
    h.Run(Keys("Nova Novak<enter>3<enter>x"),
          [&](Console& console) { EnrolMember(console, list); });
    h.Run(Keys("abc"), [&](Console& console) { ListAllMembers(console, list); });
    // The enrolment waits for 14 keys: 10 for the name, enter, the digit, enter and the pause. The
    // listing adds 3, one per member, so 17 - 3 = 14 is the listing's first screen.
    const std::size_t listed = h.terminal.timeline.size() - 3;
    EXPECT_TRUE(test::ShowsAt(h.terminal.timeline[listed].screen, 2, 5,
                              " Prezime i ime clana : Nova Novak"));

    h.Run(Keys("xy"), [&](Console& console) { DeleteFirstMember(console, list); });
    // Index 14 + 3 = 17 is the deletion's first screen, right behind the three of the listing.
    EXPECT_TRUE(test::ShowsAt(h.terminal.timeline[listed + 3].screen, 2, 5,
                              " Prezime i ime clana : Nova Novak"));
    // The head is gone and the two older members keep their order.
    EXPECT_EQ(test::MembersOf(list),
              (std::vector<NameAndCard>{{"Boris Boric", 12}, {"Ana Anic", 11}}));
}

}  // namespace
}  // namespace videoklub
