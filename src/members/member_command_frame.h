// The frame every member command draws over the whole screen, white on blue, with its title in
// the top line; its interior (screen columns 2 to 78, rows 2 to 24) becomes the active window.
#pragma once

#include <string_view>

#include "console/colours.h"
#include "console/screen_image.h"
#include "console/screens.h"

namespace videoklub {

inline void DrawMemberCommandFrame(Console& console, std::string_view title) {
    DrawFramedWindow(console, 1, 1, ScreenColumns, ScreenRows, ColourBlue, title);
}

}  // namespace videoklub
