/*
 * Shows the register one member at a time, from the head of the list to its last node, with a
 * pause after each card; an empty register gets a message and one pause instead.
 */
#include <cstdint>
#include <string_view>

#include "console/screens.h"
#include "members/member_card.h"
#include "members/member_commands.h"

namespace videoklub {

namespace {

constexpr std::string_view NoMembers = " Ne postoji nijedan clan u evidenciji !";

constexpr std::uint8_t MessageColumn = 3;
constexpr std::uint8_t MessageRow = 3;
constexpr std::uint8_t CardColumn = 1;
constexpr std::uint8_t CardRow = 4;

}  // namespace

void ShowAllMembers(Console& console, MemberList& list) {
    console.ClearWindow();
    if (list.head == nullptr) {
        console.MoveCursor(MessageColumn, MessageRow);
        console.WriteText(NoMembers);
        console.EndLine();
        PauseAndClear(console);
        return;
    }
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        console.MoveCursor(CardColumn, CardRow);
        ShowMember(console, node->member);
        // Each card starts at the same row, so the window has to be cleared before the next one is
        // drawn.
        PauseAndClear(console);
    }
}

}  // namespace videoklub
