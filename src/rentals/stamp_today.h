// The date of a rental: today's date from the console's clock, as a member keeps it.
#pragma once

#include "console/console.h"
#include "members/member.h"

namespace videoklub {

// Fills the date with today's day of the month, month and full year, as the clock gives them.
void StampToday(Console& console, RentalDate& date);

}  // namespace videoklub
