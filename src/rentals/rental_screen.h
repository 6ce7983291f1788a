// What the rental commands share on the screen: the row their first question stands on, and the
// panels they open inside the command frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace videoklub {

// Where in the frame's interior the first question, and a member's card, begin.
inline constexpr std::uint8_t QuestionColumn = 1;
inline constexpr std::uint8_t QuestionRow = 3;

// Opens a panel across the frame's interior from the screen row the cursor stands on down to
// the interior's bottom, white on blue and cleared, leaving the rows above it as they are. Only
// while the frame's interior is the active window.
void OpenPanelAtCursorRow(Console& console);

// Opens the frame's whole interior again as the active window, white on blue and cleared.
void OpenWholeInterior(Console& console);

}  // namespace videoklub
