/*
 * Builds the window layouts and pauses that commands share, entirely through Console calls. A
 * layout sets the window first, because clearing and cursor moves work within the active window,
 * and the background before clearing, because blanks take the current colours. Window and colours
 * stay set for the caller's next writes.
 */
#include "console/screens.h"

#include <string>

namespace videoklub {

namespace {

constexpr std::string_view PausePrompt = " Pritisnite neki taster za nastavak rada ! ";

// Screen coordinates outside 0..255 become 0, which no window accepts.
std::uint8_t ToCoordinate(int value) {
    // A bare cast would turn 257 into 1, a valid column.
    return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : 0;
}

void WriteRepeated(Console& console, char character, int count) {
    // A negative count, from a width below 3, would become a huge size_t.
    if (count > 0) {
        console.WriteText(std::string(static_cast<std::size_t>(count), character));
    }
}

}  // namespace

void DrawFramedWindow(Console& console, int left, int top, int right, int bottom, int background,
                      std::string_view title) {
    const int width = right - left + 1;
    const int height = bottom - top + 1;

    console.SetWindow(ToCoordinate(left), ToCoordinate(top), ToCoordinate(right),
                      ToCoordinate(bottom));
    console.SetBackground(static_cast<std::uint8_t>(background));
    console.ClearWindow();
    console.SetTextColor(ColourWhite);

    // The frame stops one column short of the area, so no write ever wraps or scrolls.
    console.WriteChar(BoxTopLeft);
    WriteRepeated(console, BoxHorizontal, width - 3);
    console.WriteChar(BoxTopRight);

    for (int row = 2; row <= height - 1; ++row) {
        console.MoveCursor(ToCoordinate(width - 1), ToCoordinate(row));
        console.WriteChar(BoxVertical);
    }
    // Each EndLine drops to column 1 of the next row, so the loop leaves the cursor on the bottom
    // row, ready for the lower edge.
    console.MoveCursor(1, 2);
    for (int row = 2; row <= height - 1; ++row) {
        console.WriteChar(BoxVertical);
        console.EndLine();
    }

    console.WriteChar(BoxBottomLeft);
    WriteRepeated(console, BoxHorizontal, width - 3);
    console.WriteChar(BoxBottomRight);

    console.MoveCursor(1, 1);
    // An 80-column area and a 17-character title give 39 - 8 = 31. A title too wide gives a column
    // below 1; that move is ignored and the title starts at 1,1.
    const int titleColumn = (right - left) / 2 - static_cast<int>(title.size()) / 2;
    console.MoveCursor(ToCoordinate(titleColumn), 1);
    console.WriteText(title);

    // The right border stands at right - 1, so the interior ends at right - 2: columns 1..80 give
    // 2..78.
    console.SetWindow(ToCoordinate(left + 1), ToCoordinate(top + 1), ToCoordinate(right - 2),
                      ToCoordinate(bottom - 1));
}

void DrawCommandFrame(Console& console, std::string_view title) {
    DrawFramedWindow(console, CommandFrameArea.left, CommandFrameArea.top, CommandFrameArea.right,
                     CommandFrameArea.bottom, ColourBlue, title);
}

void WriteLine(Console& console, std::string_view text) {
    console.WriteText(text);
    console.EndLine();
}

void OpenPanel(Console& console, int left, int top, int right, int bottom, int background) {
    console.SetWindow(ToCoordinate(left), ToCoordinate(top), ToCoordinate(right),
                      ToCoordinate(bottom));
    console.SetBackground(static_cast<std::uint8_t>(background));
    console.SetTextColor(ColourWhite);
    console.ClearWindow();
}

void PauseForKey(Console& console) {
    console.EndLine();
    console.WriteText(PausePrompt);
    console.EndLine();
    // One key, also one without a character of its own: its scan code goes with it.
    if (console.ReadKey() == 0) {
        console.ReadKey();
    }
}

void PauseAndClear(Console& console) {
    PauseForKey(console);
    console.ClearWindow();
}

}  // namespace videoklub
