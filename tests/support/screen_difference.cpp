// The cell-by-cell read-back of the small terminal.
#include "support/screen_difference.h"

#include "terminal/glyph_table.h"

namespace videoklub::test {

char32_t ShownGlyph(std::uint8_t byte, Charset charset) {
    // A UTF-8 terminal is compared by code point. For the other character sets the first byte of
    // the glyph stands for the whole, widened through unsigned char so that a high byte does not
    // turn into a huge value.
    return charset == Charset::Utf8
               ? Cp437ToUnicode(byte)
               : static_cast<char32_t>(static_cast<unsigned char>(GlyphOf(byte, charset)[0]));
}

std::string ScreenDifference(const AnsiScreen& terminal, const ScreenImage& screen,
                             Charset charset) {
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = screen.At(column, row);
            const ShownCell& shown = terminal.At(column, row);
            const char32_t glyph = ShownGlyph(cell.character, charset);
            const bool same =
                glyph == U' '
                    ? shown.glyph == U' ' && shown.background == BackgroundOf(cell.attribute)
                    : shown.glyph == glyph && shown.attribute == cell.attribute;
            if (!same) {
                return "cell " + std::to_string(column) + "," + std::to_string(row) + " shows " +
                       std::to_string(shown.glyph) + " in " + std::to_string(shown.attribute) +
                       " on " + std::to_string(shown.background) + " for byte " +
                       std::to_string(cell.character) + " in " + std::to_string(cell.attribute);
            }
        }
    }
    // Reached only when all cells match, so a cursor message means that the contents are right.
    if (terminal.CursorColumn() != screen.cursorColumn ||
        terminal.CursorRow() != screen.cursorRow) {
        return "cursor at " + std::to_string(terminal.CursorColumn()) + "," +
               std::to_string(terminal.CursorRow());
    }
    return "";
}

}  // namespace videoklub::test
