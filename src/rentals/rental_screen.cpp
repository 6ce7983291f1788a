#include "rentals/rental_screen.h"

#include "console/colours.h"
#include "console/screens.h"

namespace videoklub {

void OpenPanelAtCursorRow(Console& console) {
    // The cursor's row counts from the interior's top row, which is its row 1.
    constexpr ScreenArea interior = CommandFrameInterior;
    const int screenRow = interior.top - 1 + console.CursorRow();
    OpenPanel(console, interior.left, screenRow, interior.right, interior.bottom, ColourBlue);
}

void OpenWholeInterior(Console& console) {
    constexpr ScreenArea interior = CommandFrameInterior;
    OpenPanel(console, interior.left, interior.top, interior.right, interior.bottom, ColourBlue);
}

}  // namespace videoklub
