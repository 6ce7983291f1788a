/*
 * Shows the member at the head of the list, waits for a key and then removes that node, using two
 * screens within one frame. The count is tested first because the card is read straight through
 * list.head, which is null in an empty list.
 */
#include <cstdint>
#include <string_view>

#include "console/screens.h"
#include "members/member_card.h"
#include "members/member_commands.h"

namespace videoklub {

namespace {

constexpr std::string_view Title = " BRISANJE CLANOVA ";
constexpr std::string_view NoMembers = " Nema clanova u evidenciji !";
constexpr std::string_view FirstMemberHeading = " Prvi clan u listi je : ";
constexpr std::string_view Deleted = " Ovaj clan vise ne postoji u nasoj evidenciji !";

constexpr std::uint8_t MessageColumn = 1;
constexpr std::uint8_t MessageRow = 3;

}  // namespace

void DeleteFirstMember(Console& console, MemberList& list) {
    DrawCommandFrame(console, Title);
    console.MoveCursor(MessageColumn, MessageRow);
    if (CountMembers(list) == 0) {
        WriteLine(console, NoMembers);
        PauseForKey(console);
        return;
    }

    WriteLine(console, FirstMemberHeading);
    ShowMember(console, list.head->member);
    // No question: whatever key ends this pause, the member goes, cassettes out or not.
    PauseForKey(console);

    console.ClearWindow();
    console.MoveCursor(MessageColumn, MessageRow);
    WriteLine(console, Deleted);
    // The card above is printed while the node is still linked; after this call its record is
    // gone, so nothing further down may read it.
    RemoveFirstMember(list);
    PauseForKey(console);
}

}  // namespace videoklub
