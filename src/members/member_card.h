// The member's card, the lines every member screen prints about one member.
#pragma once

#include "console/console.h"
#include "members/member.h"

namespace videoklub {

// Prints the member's card at the cursor, which the caller puts at column 1 of the card's
// first row: the name and card lines, the rented-titles heading, one line from column 5 for
// each title in use (slot order), an empty line, the date as d/m/y. and the status line.
// Six lines plus one per title, each ended; text reaching the window's edge wraps.
void ShowMember(Console& console, const Member& member);

}  // namespace videoklub
