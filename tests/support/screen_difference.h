// Reads back what the small terminal shows against the screen image it should show.
#pragma once

#include <string>

#include "console/screen_image.h"
#include "support/ansi_screen.h"
#include "terminal/terminal_abilities.h"

namespace videoklub::test {

// The glyph the terminal shows for the byte in the character set.
char32_t ShownGlyph(std::uint8_t byte, Charset charset);

// Empty when the terminal shows the image as a person sees it: every cell's glyph in its
// colours (a blank, which shows nothing but its background, in its background) and the cursor
// at the console's cursor; else what differs first.
std::string ScreenDifference(const AnsiScreen& terminal, const ScreenImage& screen,
                             Charset charset);

}  // namespace videoklub::test
