/*
 * Compares the characters of a screen image with expected text and turns a difference into a gtest
 * failure that prints the wanted text, the shown text and the whole screen. Expected text goes
 * from UTF-8 to code page 437 first, so that one byte is one cell when rows are padded and
 * compared; only the messages go back to UTF-8. The checks on several rows are built from the
 * single-row ones and stop at the first that fails. Colours play no part in them and are read
 * through AttributeAt.
 */
#include "support/screen_assertions.h"

#include "support/scripted_terminal.h"
#include "terminal/glyph_table.h"

namespace videoklub::test {
namespace {

std::string GlyphsOf(std::string_view cp437) {
    std::string glyphs;
    for (const char byte : cp437) {
        // The cast keeps bytes from 0x80 up, such as the box glyphs, in the range 128 to 255 where
        // char is signed.
        glyphs += GlyphOf(static_cast<std::uint8_t>(byte), Charset::Utf8);
    }
    return glyphs;
}

::testing::AssertionResult Mismatch(const ScreenImage& screen, int column, int row,
                                    std::string_view wanted, std::string_view found) {
    return ::testing::AssertionFailure()
           << "at column " << column << ", row " << row << "\n  wanted: \"" << GlyphsOf(wanted)
           << "\"\n  shown:  \"" << GlyphsOf(found) << "\"\n"
           << ScreenDump(screen);
}

}  // namespace

std::string ScreenDump(const ScreenImage& screen) {
    std::string dump = "    " + std::string(ScreenColumns, '-') + "\n";
    for (int row = 1; row <= ScreenRows; ++row) {
        char number[8];
        // The label is four characters, "25 |" for the last row, as wide as the four blanks before
        // the dashed borders, so the columns line up.
        std::snprintf(number, sizeof number, "%2d |", row);
        dump += number + GlyphsOf(RowText(screen, row)) + "|\n";
    }
    dump += "    " + std::string(ScreenColumns, '-') + "\n    cursor at column " +
            std::to_string(screen.cursorColumn) + ", row " + std::to_string(screen.cursorRow) +
            "\n";
    return dump;
}

::testing::AssertionResult ShowsAt(const ScreenImage& screen, int column, int row,
                                   std::string_view text) {
    const std::string wanted = Cp437(text);
    // TextAt stops at the last column, so a text that would run past the edge comes back shorter
    // than wanted and fails. An empty text matches anywhere.
    const std::string found = TextAt(screen, column, row, static_cast<int>(wanted.size()));
    if (found == wanted) {
        return ::testing::AssertionSuccess();
    }
    return Mismatch(screen, column, row, wanted, found);
}

::testing::AssertionResult RowIs(const ScreenImage& screen, int row, std::string_view text) {
    std::string wanted = Cp437(text);
    // Text longer than the row is not cut: it stays longer than the row read back, and the
    // assertion fails.
    if (wanted.size() < static_cast<std::size_t>(ScreenColumns)) {
        wanted.append(static_cast<std::size_t>(ScreenColumns) - wanted.size(), ' ');
    }
    const std::string found = RowText(screen, row);
    if (found == wanted) {
        return ::testing::AssertionSuccess();
    }
    return Mismatch(screen, 1, row, wanted, found);
}

::testing::AssertionResult InteriorRowIs(const ScreenImage& screen, int row,
                                         std::string_view text) {
    constexpr std::size_t InteriorWidth = 77;
    std::string inside = Cp437(text);
    if (inside.size() < InteriorWidth) {
        inside.append(InteriorWidth - inside.size(), ' ');
    }
    const std::string side = Cp437("║");
    // One side, 77 interior cells, the other side and a blank make up the 80 columns; longer
    // interior text pushes the side out of place and fails.
    const std::string wanted = side + inside + side + " ";
    const std::string found = RowText(screen, row);
    if (found == wanted) {
        return ::testing::AssertionSuccess();
    }
    return Mismatch(screen, 1, row, wanted, found);
}

::testing::AssertionResult InteriorRowsAre(const ScreenImage& screen, int firstRow,
                                           const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto result = InteriorRowIs(screen, firstRow + static_cast<int>(i), lines[i]);
            !result) {
            return result;
        }
    }
    return ::testing::AssertionSuccess();
}

std::uint8_t AttributeAt(const ScreenImage& screen, int column, int row) {
    return screen.At(column, row).attribute;
}

::testing::AssertionResult FramedWithTitle(const ScreenImage& screen, std::string_view title) {
    const auto repeated = [](std::string_view glyph, int count) {
        std::string text;
        for (int k = 0; k < count; ++k) {
            text += glyph;
        }
        return text;
    };
    const int length = static_cast<int>(title.size());
    // A title of 5 characters starts at column 39 - 2 = 37: 35 bars fill columns 2 to 36, the
    // title ends at 41, and 78 - 41 = 37 bars lead to the corner in column 79. RowIs adds the
    // blank in column 80. The length is in bytes, so the sum holds for ASCII titles.
    const int titleColumn = 39 - length / 2;
    const std::string top = "╔" + repeated("═", titleColumn - 2) + std::string(title) +
                            repeated("═", 78 - (titleColumn + length - 1)) + "╗";
    if (auto result = RowIs(screen, 1, top); !result) {
        return result;
    }
    for (int row = 2; row <= 24; ++row) {
        if (auto result = ShowsAt(screen, 1, row, "║"); !result) {
            return result;
        }
        if (auto result = ShowsAt(screen, 79, row, "║ "); !result) {
            return result;
        }
    }
    return RowIs(screen, 25, "╚" + repeated("═", 77) + "╝");
}

}  // namespace videoklub::test
