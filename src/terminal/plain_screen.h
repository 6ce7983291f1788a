// The screen as plain lines of text, for the way out of a terminal too small to show it: there
// the message about the size stands instead of the screen, and what follows the program (the
// shell's prompt, a report line) must not be glued to it.
#pragma once

#include <string>

#include "console/screen_image.h"
#include "terminal/terminal_abilities.h"

namespace videoklub {

// Appends the bytes that erase the terminal and write, from its top-left, the screen's rows
// above the cursor, each without its trailing blanks and ended by a line end (carriage return,
// line feed), then the cursor's row up to the cursor, in the terminal's current colours. The
// cursor is left where the console's cursor stands, counted in lines of text: on the line
// after the last row when the console's cursor is in column 1. Lines wider than the terminal
// wrap when auto-wrap is on.
void AppendPlainScreen(const ScreenImage& screen, Charset charset, std::string& out);

}  // namespace videoklub
