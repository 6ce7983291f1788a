#include "rentals/stamp_today.h"

#include <cstdint>

namespace videoklub {

void StampToday(Console& console, RentalDate& date) {
    // The clock gives year, month and day; the member keeps day, month and year.
    const CalendarDate today = console.TodayDate();
    date.day = static_cast<std::int16_t>(today.day);
    date.month = static_cast<std::int16_t>(today.month);
    date.year = static_cast<std::int16_t>(today.year);
}

}  // namespace videoklub
