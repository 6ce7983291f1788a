// The questions and messages the rental commands share: the card number, reading a typed
// title, the question for another cassette, and the two messages about a title that cannot be
// rented.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "members/member.h"

namespace videoklub {

// Reads card numbers at the cursor, asking again in place, until an answer converts whole to a
// number above 0, which it returns. An answer that does not convert counts as 0.
std::int16_t AskCardNumberAboveZero(Console& console);

// Reads a title line at the cursor (up to a line's length), upper-cased (a to z).
RentedTitle ReadTitleLine(Console& console);

// Asks whether the member wants another cassette, again in place until the answer is D or N in
// either case; true for D.
bool WantsAnotherCassette(Console& console);

// " Film sa takvim imenom ne postoji u evidenciji !" and a line end.
void ReportNoSuchFilm(Console& console);

// The message for a film that would be the member's eleventh title, and a line end.
void ReportTitlesFull(Console& console);

}  // namespace videoklub
