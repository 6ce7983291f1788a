// The screen helpers every command uses: the framed window with its centred title, the command
// frame and its interior, the plain panel, a line of text, the pause prompts and the
// ask-again-in-place idiom.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/colours.h"
#include "console/console.h"

namespace videoklub {

// Clears the area (screen coordinates) to the background, draws a double-line frame along its
// edges with the title in the top line, and leaves the frame's interior as the active window,
// white on the background, cursor at its 1,1. The area's last column is never written.
void DrawFramedWindow(Console& console, int left, int top, int right, int bottom, int background,
                      std::string_view title);
// A rectangle of the screen, in screen coordinates (1-based, both edges inside).
struct ScreenArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The area the command frame covers, the whole screen, and its interior: the window the frame
// leaves active (DrawFramedWindow's interior of that area).
inline constexpr ScreenArea CommandFrameArea{1, 1, ScreenColumns, ScreenRows};
inline constexpr ScreenArea CommandFrameInterior{
    CommandFrameArea.left + 1, CommandFrameArea.top + 1, CommandFrameArea.right - 2,
    CommandFrameArea.bottom - 1};

// The frame every command opens with: CommandFrameArea, white on blue, the title in its top
// line; CommandFrameInterior becomes the active window.
void DrawCommandFrame(Console& console, std::string_view title);

// Writes the text at the cursor and ends the line.
void WriteLine(Console& console, std::string_view text);

// Makes the area the active window, white on the background, cleared.
void OpenPanel(Console& console, int left, int top, int right, int bottom, int background);
// Ends the row, shows the pause prompt, ends the row and waits for one key.
void PauseForKey(Console& console);
// PauseForKey, then clears the active window.
void PauseAndClear(Console& console);

// Asks again in place: remembers the cursor position, then reads answers there with `read`
// until `accept` takes one, which it returns. A rejected answer gets no message and is typed
// over by the next one.
template <typename Read, typename Accept>
auto AskInPlace(Console& console, Read read, Accept accept) -> decltype(read()) {
    const std::uint8_t column = console.CursorColumn();
    const std::uint8_t row = console.CursorRow();
    for (;;) {
        console.MoveCursor(column, row);
        auto answer = read();
        if (accept(answer)) {
            return answer;
        }
    }
}

}  // namespace videoklub
