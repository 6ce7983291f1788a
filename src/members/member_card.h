// The member's card, the lines every member screen prints about one member.
#pragma once

#include <string_view>

#include "console/console.h"
#include "members/member.h"

namespace videoklub {

// The card's texts, which the export's header row also takes.
inline constexpr std::string_view MemberNameLabel = " Prezime i ime clana : ";
inline constexpr std::string_view MemberCardLabel = " Broj clanske kartice : ";
inline constexpr std::string_view MemberTitlesHeading = " Clan je iznajmio sledece kasete : ";
inline constexpr std::string_view MemberDateLabel = " Datum iznajmljivanja : ";
inline constexpr std::string_view MemberStatusLabel = " Status : ";
inline constexpr std::string_view MemberNotPaidText = " Nije placeno ";
inline constexpr std::string_view MemberNoDebtText = " Nema dugovanja. ";

// Prints the member's card at the cursor, which the caller puts at column 1 of the card's
// first row: the name and card lines, the rented-titles heading, one line from column 5 for
// each title in use (slot order), an empty line, the date as d/m/y. and the status line.
// Six lines plus one per title, each ended; text reaching the window's edge wraps.
void ShowMember(Console& console, const Member& member);

}  // namespace videoklub
