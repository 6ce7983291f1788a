// The check's findings over small clubs: one line for each record that breaks a rule the
// program's commands keep, naming its file and record.
#include "shell/club_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/club_builders.h"

namespace videoklub {
namespace {

TEST(ClubCheckTest, EachBrokenRuleGivesItsFinding) {
    const struct {
        const char* what;
        FilmTable films;
        std::vector<test::MemberEntry> members;
        std::vector<std::string> findings;
    } cases[] = {
        {"a sound club",
         test::FilmsOf({{"TIHA NOC", 'Z'}, {"LETO", 'S'}}),
         {{"Ana", 1, MemberStatus::NotPaid, "TIHA NOC"}, {"Bora", 2}},
         {}},
        {"a member in debt without titles",
         test::FilmsOf({{"LETO", 'S'}}),
         {{"Ana", 1, MemberStatus::NotPaid}},
         {"Clanovi.dat record 1, member 1 \"Ana\": status N without titles"}},
        {"a member holding a title without debt",
         test::FilmsOf({{"LETO", 'Z'}}),
         {{"Ana", 1, MemberStatus::NoDebt, "LETO"}},
         {"Clanovi.dat record 1, member 1 \"Ana\": holds titles but its status is D"}},
        {"a title of no film",
         test::FilmsOf({{"LETO", 'S'}}),
         {{"Ana", 1, MemberStatus::NotPaid, "ZIMA"}},
         {"Clanovi.dat record 1, member 1 \"Ana\": title 1 \"ZIMA\" names no film"}},
        {"a card twice, the head last in the file",
         test::FilmsOf({{"LETO", 'S'}}),
         {{"Ana", 7}, {"Bora", 7}},
         {"Clanovi.dat record 1, member 2 \"Ana\": card number 7 also in record 2"}},
        {"a card not above 0",
         test::FilmsOf({{"LETO", 'S'}}),
         {{"Ana", 0}},
         {"Clanovi.dat record 1, member 1 \"Ana\": card number 0 is not above 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList members{};
        for (const test::MemberEntry& entry : c.members) {
            test::PushMembers(members, {entry});
        }
        EXPECT_EQ(ClubFindings(c.films, members), c.findings);
        ClearMembers(members);
    }
}

TEST(ClubCheckTest, AFilmRentedOutThatNoMemberHoldsIsFound) {
    MemberList members{};
    const std::vector<std::string> findings =
        ClubFindings(test::FilmsOf({{"LETO", 'S'}, {"ZIMA", 'Z'}}), members);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].find("rented out (Z) but no member's titles name it"), std::string::npos)
        << findings[0];
    EXPECT_EQ(findings[0].substr(0, 11), "Filmovi.dat");
}

}  // namespace
}  // namespace videoklub
