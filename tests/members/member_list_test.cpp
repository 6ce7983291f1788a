/*
 * Checks the member list through its public calls: pushing, removing, counting, clearing, lookup
 * by card number and by name, and folding to upper case. Each test builds what it needs, so no
 * state passes from one to another. Lists are filled through the same node calls throughout, and
 * order is read back by following the next pointers, which keeps the order checks independent of
 * the lookups.
 */
#include "members/member_list.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace videoklub {
namespace {

// Pushes members with the given names and card numbers, in order; the last one ends at the head.
void PushMembers(MemberList& list,
                 const std::vector<std::pair<std::string, std::int16_t>>& members) {
    // Each node is filled before the push, because the move hands its ownership to the list and
    // leaves nothing here to write through.
    for (const auto& [name, card] : members) {
        OwnedMemberNode node = NewMemberNode();
        SetMemberName(node->member, std::string_view(name));
        SetCardNumber(node->member, card);
        PushMember(list, std::move(node));
    }
}

std::vector<std::string> NamesFromHead(const MemberList& list) {
    std::vector<std::string> names;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        names.push_back(GetMemberName(node->member).Text());
    }
    return names;
}

TEST(MemberListTest, PushPutsTheNewestAtTheHeadAndRemovingTakesItOff) {
    MemberList list;
    EXPECT_EQ(CountMembers(list), 0);
    RemoveFirstMember(list);  // an empty list stays empty
    EXPECT_EQ(list.head, nullptr);

    PushMembers(list, {{"Prvi", 1}, {"Drugi", 2}});
    EXPECT_EQ(CountMembers(list), 2);
    EXPECT_EQ(NamesFromHead(list), (std::vector<std::string>{"Drugi", "Prvi"}));

    PushMembers(list, {{"Treci", 3}});
    RemoveFirstMember(list);
    // Treci, pushed last, was the head, so one removal takes it off and leaves the earlier two in
    // their order.
    EXPECT_EQ(NamesFromHead(list), (std::vector<std::string>{"Drugi", "Prvi"}));
    RemoveFirstMember(list);
    RemoveFirstMember(list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(CountMembers(list), 0);

    PushMembers(list, {{"A", 1}, {"B", 2}, {"C", 3}});
    ClearMembers(list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(CountMembers(list), 0);
}

TEST(MemberListTest, FindByCardTakesTheFirstFromTheHeadAndHandsOutTheListsOwnNode) {
    MemberList list;
    EXPECT_EQ(FindMemberByCard(list, 1), nullptr);

    // From the head the order is Novi (7), Neko (-3), Stari (7), so a search for 7 meets Novi
    // first and never reaches Stari.
    PushMembers(list, {{"Stari", 7}, {"Neko", -3}, {"Novi", 7}});
    // ASSERT ends the test on a null result; the next line dereferences the pointer.
    ASSERT_NE(FindMemberByCard(list, 7), nullptr);
    EXPECT_EQ(GetMemberName(FindMemberByCard(list, 7)->member).View(), "Novi");
    ASSERT_NE(FindMemberByCard(list, -3), nullptr);
    EXPECT_EQ(GetMemberName(FindMemberByCard(list, -3)->member).View(), "Neko");
    EXPECT_EQ(FindMemberByCard(list, 0), nullptr);

    SetMemberStatus(FindMemberByCard(list, -3)->member, MemberStatus::NotPaid);
    // Neko is second from the head. Seeing the new status through the list shows that the lookup
    // returned the stored node, not a copy.
    EXPECT_EQ(GetMemberStatus(list.head->next->member), MemberStatus::NotPaid);
}

TEST(MemberListTest, FindByNameFoldsOnlyAToZAndTrimsNothing) {
    MemberList list;
    EXPECT_EQ(FindMemberByName(list, "ana"), nullptr);

    // A hex escape takes in every hex digit that follows it. The letter i is none, so the escape
    // ends after 82; a name going on with a to f would need a split literal.
    PushMembers(list, {{"ana", 1},
                       {"Petar Petrovic", 2},
                       {"Zika \x82ivkovic", 3},  // code page 437: 130 is a small e acute
                       {"PETAR PETROVIC", 4},
                       {"", 5},
                       {"Milica Milicevic-Lu", 6}});

    struct Case {
        std::string text;
        // Zero can stand for no match because the members pushed above carry cards 1 to 6.
        int card;  // 0: nothing found
    };
    const std::vector<Case> cases = {
        {"ANA", 1},
        {"ana", 1},
        {"Ana ", 0},
        {" ana", 0},
        {"petar petrovic", 4},  // the member nearer the head wins
        {"petar  petrovic", 0},
        {"zika \x82ivkovic", 3},
        {"ZIKA \x90IVKOVIC", 0},  // 144, the capital E acute, is not folded
        {"", 5},
        {"milica milicevic-lu", 6},
        {"milica milicevic-luk", 0},  // more than 20 characters never match
        {"milica milicevic_lu", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        const MemberNode* found = FindMemberByName(list, std::string_view(c.text));
        if (c.card == 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(GetCardNumber(found->member), c.card);
        }
    }
}

TEST(MemberListTest, UpperCaseStringFoldsOnlyAToZAndKeepsTheLength) {
    const std::string every = [] {
        std::string text;
        // The counter is an int so that it can reach 256 and end the loop. The text holds the 255
        // character codes from 1 to 255.
        for (int c = 1; c < 256; ++c) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }();
    const MemberText upper = UpperCaseString(std::string_view(every));
    ASSERT_EQ(upper.Length(), every.size());
    for (std::size_t i = 0; i < every.size(); ++i) {
        const char c = every[i];
        // For 'c' this gives 2 + 'A', which is 'C'. Where char is signed, codes from 128 up are
        // negative, fail the range test and are expected unchanged.
        const char expected = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        EXPECT_EQ(upper[i], expected)
            << "character " << static_cast<int>(static_cast<unsigned char>(c));
    }
    EXPECT_TRUE(UpperCaseString("").Empty());
}

TEST(MemberListTest, AListLongerThanTheLargestCountNeverCountsAsEmptyOrNegative) {
    constexpr int Largest = std::numeric_limits<std::int16_t>::max();
    MemberList list;
    for (int i = 0; i < Largest; ++i) {
        PushMember(list, NewMemberNode());
    }
    EXPECT_EQ(CountMembers(list), Largest);
    // One node more makes 32768, which a signed 16-bit count cannot hold; the count has to stay at
    // 32767.
    PushMember(list, NewMemberNode());
    EXPECT_EQ(CountMembers(list), Largest);
}

}  // namespace
}  // namespace videoklub
