// The reference for the renderer's bytes: the same frames drawn by the curses library
// (ncursesw), as a program built on it would draw them, read back byte for byte.
#pragma once

#include <string>
#include <vector>

#include "console/screen_image.h"

namespace videoklub {

struct CursesDrawing {
    // The bytes curses sent for each frame; the first holds its set-up too.
    std::vector<std::string> frames;
    std::string error;  // empty when curses drew every frame
};

// Draws the frames one after the other on a curses screen of the terminal type (newterm, the
// screen's background the colours of the first frame's top-left cell through bkgd, every
// cell in its colours as a wide character, the cursor where the frame has it, one wnoutrefresh
// and doupdate per frame) and keeps what it sends. Sets LINES and COLUMNS to the screen's
// size and the locale to C.UTF-8.
CursesDrawing DrawWithCurses(const std::vector<ScreenImage>& frames, const char* terminalType);

}  // namespace videoklub
