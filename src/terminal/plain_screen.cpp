// Writes the screen's rows as text.
#include "terminal/plain_screen.h"

#include <algorithm>

#include "terminal/escape_sequences.h"
#include "terminal/glyph_table.h"

namespace videoklub {
namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::uint8_t Blank = ' ';

void AppendRow(const ScreenImage& screen, int row, int columns, bool trim, Charset charset,
               std::string& out) {
    int end = columns;
    while (trim && end > 0 && screen.At(end, row).character == Blank) {
        --end;
    }
    for (int column = 1; column <= end; ++column) {
        out += GlyphOf(screen.At(column, row).character, charset);
    }
}

}  // namespace

void AppendPlainScreen(const ScreenImage& screen, Charset charset, std::string& out) {
    out += EraseAndHome;
    const int cursorRow = std::clamp(screen.cursorRow, 1, ScreenRows);
    const int cursorColumn = std::clamp(screen.cursorColumn, 1, ScreenColumns);
    for (int row = 1; row < cursorRow; ++row) {
        AppendRow(screen, row, ScreenColumns, true, charset, out);
        out += LineEnd;
    }
    // Blanks before the cursor stay: they stand between a prompt and what is typed after it.
    AppendRow(screen, cursorRow, cursorColumn - 1, false, charset, out);
}

}  // namespace videoklub
