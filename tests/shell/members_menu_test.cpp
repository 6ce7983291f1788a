// Keys 1 to 7 of the members menu run the seven member and rental commands on the program's
// table and register, and the menu is drawn anew after each.
#include <gtest/gtest.h>

#include <string>

#include "shell/menus.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::Keys;

TEST(MembersMenuTest, KeysOneToSevenRunTheMemberCommandsAndTheMenuComesBack) {
    struct Case {
        char key;
        char memberStatus;        // of the one member, Ana Anic, card 7, who holds STARI
        const char* commandKeys;  // what the command asks for, its pauses included
        const char* title;
        int membersAfter;
        const char* firstNameAfter;
        const char* firstTitleAfter;  // the head member's title slot 1
        const char* statusesAfter;    // of the films STARI and NOVI
    };
    const Case cases[] = {
        {'1', 'D', "Petar Petrovic<enter>12<enter>x", " UNOS NOVOG CLANA ", 2, "Petar Petrovic", "",
         "ZS"},
        {'2', 'D', "xy", " BRISANJE CLANOVA ", 0, "", "", "ZS"},
        {'3', 'D', "7<enter>x", " PODACI O CLANU ... ", 1, "Ana Anic", "STARI", "ZS"},
        {'4', 'D', "7<enter>novi<enter>n<enter>x", " IZNAJMLJIVANJE KASETA ", 1, "Ana Anic", "NOVI",
         "ZZ"},
        {'5', 'N', "7<enter>xy", " RAZDUZIVANJE CLANOVA ", 1, "Ana Anic", "", "SS"},
        {'6', 'D', "x", " PREGLED PODATAKA SVIH CLANOVA ", 1, "Ana Anic", "STARI", "ZS"},
        {'7', 'D', "1<enter>xNovo<enter>novi<enter>n<enter>x", " PROMENA PODATAKA O CLANOVIMA ", 1,
         "Novo", "NOVI", "SZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key);
        FilmTable films = test::FilmsOf({{"STARI", 'Z'}, {"NOVI", 'S'}});
        MemberList members;
        test::AddMember(members, "Ana Anic", 7, c.memberStatus, {"STARI"});
        test::CommandHarness h;
        char menuChoice = 0;
        h.Run(std::string(1, c.key) + Keys(c.commandKeys) + "8",
              [&](Console& console) { MembersMenu(console, films, members, menuChoice); });

        const auto& timeline = h.terminal.timeline;
        ASSERT_GE(timeline.size(), 3u);
        // The command's frame at its first wait; the members menu at the wait for the 8.
        EXPECT_TRUE(test::ShowsAt(timeline[1].screen,
                                  39 - static_cast<int>(std::string(c.title).size()) / 2, 1,
                                  c.title));
        EXPECT_TRUE(
            test::RowIs(timeline.back().screen, 3,
                        std::string(17, ' ') + "║             C L A N O V I               ║"));
        EXPECT_TRUE(test::RowIs(timeline.back().screen, 1, ""));
        EXPECT_EQ(CountMembers(members), c.membersAfter);
        if (members.head != nullptr) {
            EXPECT_EQ(GetMemberName(members.head->member).Text(), c.firstNameAfter);
            EXPECT_EQ(test::TitlesOf(members.head->member).at(0), c.firstTitleAfter);
        }
        EXPECT_EQ(test::StatusesOf(films, 2), c.statusesAfter);
        EXPECT_EQ(menuChoice, '8');
    }
}

}  // namespace
}  // namespace videoklub
