// For the member command tests: small member lists built through the list's own operations,
// the list read back from the head as names and card numbers, and the rows of a command's frame
// interior (screen columns 2 to 78) as the operator sees them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen_image.h"
#include "members/member_list.h"
#include "support/screen_assertions.h"
#include "support/scripted_terminal.h"

namespace videoklub::test {

struct MemberEntry {
    std::string_view name;
    std::int16_t card;
    char status = MemberStatus::NoDebt;
    std::string_view title = "";  // in slot 1 when not empty
    RentalDate date{};
};

// Pushes the members in the order given: the last one given becomes the head.
inline void PushMembers(MemberList& list, std::initializer_list<MemberEntry> entries) {
    for (const MemberEntry& entry : entries) {
        OwnedMemberNode node = NewMemberNode();
        SetMemberName(node->member, entry.name);
        SetCardNumber(node->member, entry.card);
        SetMemberStatus(node->member, entry.status);
        RentedTitles titles;
        titles.Slot(1) = entry.title;
        SetRentedTitles(node->member, titles);
        SetRentalDate(node->member, entry.date);
        PushMember(list, std::move(node));
    }
}

using NameAndCard = std::pair<std::string, std::int16_t>;

// From the head to the tail.
inline std::vector<NameAndCard> MembersOf(const MemberList& list) {
    std::vector<NameAndCard> members;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        members.emplace_back(GetMemberName(node->member).Text(), GetCardNumber(node->member));
    }
    return members;
}

// The screen rows from firstRow on hold these texts inside the frame, each followed by blanks to
// the frame's right side.
inline void ExpectInteriorRows(const ScreenImage& screen, int firstRow,
                               const std::vector<std::string>& expected) {
    EXPECT_TRUE(InteriorRowsAre(screen, firstRow, expected));
}

// The row inside the frame is blank.
inline void ExpectBlankInteriorRow(const ScreenImage& screen, int row) {
    EXPECT_TRUE(InteriorRowIs(screen, row, ""));
}

}  // namespace videoklub::test
