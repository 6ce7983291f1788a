// The four member commands of the members menu, enrolling, deleting the first member, looking a
// member up by card number and listing every member, with the listing they share. Each draws its
// own framed screen, works on the member list alone, and ends after its own pause for a key.
#pragma once

#include "console/console.h"
#include "members/member_list.h"

namespace videoklub {

// Asks the new member's name (cut to 20 characters) and refuses one that a member already has,
// ignoring the case of a to z; then asks the card number again in place until it converts, is
// above 0 and no member carries it. The new member, with status D, becomes the head of the list
// and is shown with a greeting. Memory that cannot be had ends the program through the heap stop.
void EnrolMember(Console& console, MemberList& list);

// Shows the member at the head of the list (the one enrolled last, or the last record of the
// member file after a start-up) and, whatever key ends the pause, deletes it. An empty list gets
// a message and stays as it is.
void DeleteFirstMember(Console& console, MemberList& list);

// Asks a card number again in place until it is above 0, then shows the member who carries it,
// or says that no member does, repeating the answer exactly as typed.
void ShowMemberByCard(Console& console, MemberList& list);

// Shows every member on a screen of its own, head first; the key that ends the last pause
// returns to the menu.
void ListAllMembers(Console& console, MemberList& list);

// Into the active window: one member card per screen from the head to the tail, each ended by
// the pause and cleared after it, or a message when there are no members.
void ShowAllMembers(Console& console, MemberList& list);

}  // namespace videoklub
