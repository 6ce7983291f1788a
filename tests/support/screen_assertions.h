// Assertions on the screens a command shows. Each takes its text in UTF-8 (box glyphs and other
// code-page-437 characters included) and, when it fails, prints the whole screen as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_image.h"
#include "support/screen_texts.h"

namespace videoklub::test {

// The screen as 25 numbered rows of glyphs, with the cursor's place below them.
std::string ScreenDump(const ScreenImage& screen);

// The text stands at the screen column and row (1-based).
::testing::AssertionResult ShowsAt(const ScreenImage& screen, int column, int row,
                                   std::string_view text);
// The whole row is the text followed by blanks.
::testing::AssertionResult RowIs(const ScreenImage& screen, int row, std::string_view text);

// A row of the command frame's interior (screen rows 2 to 24): the frame's side, the text
// followed by blanks across the interior (screen columns 2 to 78), the other side, and the
// blank last column.
::testing::AssertionResult InteriorRowIs(const ScreenImage& screen, int row, std::string_view text);
// The interior rows from firstRow on, one text each.
::testing::AssertionResult InteriorRowsAre(const ScreenImage& screen, int firstRow,
                                           const std::vector<std::string>& lines);

// The command frame with the title: the top line carries it at column 39 - length / 2 between
// the corners; the frame stands in columns 1 to 79 of rows 1 to 25.
::testing::AssertionResult FramedWithTitle(const ScreenImage& screen, std::string_view title);

// The colour attribute of a cell (screen coordinates).
std::uint8_t AttributeAt(const ScreenImage& screen, int column, int row);

}  // namespace videoklub::test
