/*
 * Checks that a name is cut to twenty characters and that InitMember wipes a member whose fields
 * were all filled beforehand, so that a field it missed would show.
 */
#include "members/member.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_terminal.h"

namespace videoklub {
namespace {

using test::ScriptedTerminal;
using test::TextAt;

TEST(MemberTest, InitMemberClearsEveryFieldAndTheNameKeepsItsFirstTwentyCharacters) {
    Member member;
    SetMemberName(member, std::string_view("Aleksandar Aleksandrovic"));  // 24 characters
    EXPECT_EQ(GetMemberName(member).View(), "Aleksandar Aleksandr");
    SetCardNumber(member, -7);
    RentedTitles titles;
    titles.Slot(3) = std::string_view("SABIRNI CENTAR");
    SetRentedTitles(member, titles);
    SetRentalDate(member, RentalDate{7, 3, 2026});
    SetMemberStatus(member, MemberStatus::NotPaid);

    InitMember(member);
    EXPECT_TRUE(GetMemberName(member).Empty());
    EXPECT_EQ(GetCardNumber(member), 0);
    // The variable still holds the title put in slot 3, so the comparison passes only if the call
    // overwrites that slot with the cleared one.
    GetRentedTitles(member, titles);
    EXPECT_EQ(titles, RentedTitles{});
    RentalDate date;
    GetRentalDate(member, date);
    EXPECT_EQ(date, (RentalDate{0, 0, 0}));
    EXPECT_EQ(GetMemberStatus(member), ' ');
}

}  // namespace
}  // namespace videoklub
