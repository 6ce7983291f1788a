#include "rentals/rental_screen.h"

#include "console/colours.h"
#include "console/screens.h"

namespace videoklub {

namespace {

constexpr int InteriorLeft = 2;
constexpr int InteriorTop = 2;
constexpr int InteriorRight = 78;
constexpr int InteriorBottom = 24;

}  // namespace

void OpenPanelAtCursorRow(Console& console) {
    // The cursor's row counts from the interior's top, which is screen row 2.
    const int screenRow = InteriorTop - 1 + console.CursorRow();
    OpenPanel(console, InteriorLeft, screenRow, InteriorRight, InteriorBottom, ColourBlue);
}

void OpenWholeInterior(Console& console) {
    OpenPanel(console, InteriorLeft, InteriorTop, InteriorRight, InteriorBottom, ColourBlue);
}

}  // namespace videoklub
