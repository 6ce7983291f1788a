// Deleting the first member: the head shown, deleted whatever key ends the pause, and the message
// of an empty register.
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

// Runs the command once on the caller's harness and list, so a test can call it again and meet the
// list as the previous call left it. The script needs one key for each pause: two when a member is
// deleted, one when the list is empty.
void Delete(test::CommandHarness& h, MemberList& list, const char* keys) {
    h.Run(Keys(keys), [&](Console& console) { DeleteFirstMember(console, list); });
}

// Follows one deletion through its two pauses, with the member's card on the first screen and the
// confirmation on the second. The member chosen has a cassette out and an unpaid status, and
// neither holds the deletion back.
TEST(DeleteFirstMemberTest, TheHeadIsShownThenDeletedEvenWithCassettesOut) {
    MemberList list;
    // Each push goes to the front, so Boris, pushed last, is the head and the one to be deleted.
    test::PushMembers(list,
                      {{"Ana Anic", 11},
                       {"Boris Boric", 12, MemberStatus::NotPaid, "BRZA VOZNJA", {3, 4, 1987}}});
    test::CommandHarness h;
    // Escape, not a yes: there is no question, the member goes whatever the key.
    Delete(h, list, "<esc>x");

    // One screen is recorded for each key waited for: index 0 is the card at its pause, index 1
    // the message at the second. The count must hold before either is indexed.
    ASSERT_EQ(h.terminal.timeline.size(), 2u);
    const ScreenImage& first = h.terminal.timeline[0].screen;
    EXPECT_TRUE(test::ShowsAt(first, 30, 1, " BRISANJE CLANOVA "));
    EXPECT_TRUE(test::InteriorRowsAre(first, 2,
                                      {
                                          "",
                                          "",
                                          " Prvi clan u listi je : ",
                                          " Prezime i ime clana : Boris Boric",
                                          " Broj clanske kartice : 12",
                                          " Clan je iznajmio sledece kasete : ",
                                          "    BRZA VOZNJA",
                                          "",
                                          " Datum iznajmljivanja : 3/4/1987.",
                                          " Status :  Nije placeno ",
                                          "",
                                          test::PausePrompt,
                                          "",
                                      }));

    // The window cleared: the card is gone, the frame stays.
    const ScreenImage& deleted = h.terminal.timeline[1].screen;
    // On the card, rows 7 and 8 held the cassette heading and its title; here they must be blank
    // below the prompt on row 6, which shows that the card was wiped and not just written over.
    EXPECT_TRUE(test::InteriorRowsAre(deleted, 2,
                                      {
                                          "",
                                          "",
                                          " Ovaj clan vise ne postoji u nasoj evidenciji !",
                                          "",
                                          test::PausePrompt,
                                          "",
                                          "",
                                          "",
                                      }));
    EXPECT_TRUE(test::ShowsAt(deleted, 30, 1, " BRISANJE CLANOVA "));
    // Only the head was removed; Ana, behind it, is now the whole list.
    EXPECT_EQ(test::MembersOf(list), (std::vector<NameAndCard>{{"Ana Anic", 11}}));
}

// Covers the step from one member to none: the head must become null, and a further call must cope
// with that null head.
TEST(DeleteFirstMemberTest, TheOnlyMemberGoesAndTheNextCallFindsNoMembers) {
    MemberList list;
    test::PushMembers(list, {{"Ana Anic", 11}});
    test::CommandHarness h;
    Delete(h, list, "xy");
    EXPECT_EQ(list.head, nullptr);

    // A single key is enough here, because the empty list leads straight to the message and its
    // one pause, without a card before it.
    Delete(h, list, "x");
    EXPECT_TRUE(test::InteriorRowsAre(h.Screen(), 2,
                                      {
                                          "",
                                          "",
                                          " Nema clanova u evidenciji !",
                                          "",
                                          test::PausePrompt,
                                          "",
                                      }));
    EXPECT_EQ(list.head, nullptr);
}

}  // namespace
}  // namespace videoklub
