/*
 * Checks how ChooseCursorMove gets the cursor from one place to another in the fewest bytes. A
 * move has a vertical part and a part along the row, and its cost is the length of what is sent.
 * Besides escape sequences it may write again the cells it passes over, so the choice also depends
 * on the target row's contents, the terminal's current colours and the character set.
 * GlyphLengths, tested last, counts the bytes such rewriting takes.
 */
#include "terminal/cursor_moves.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string_view>

#include "support/terminfo_entries.h"

namespace videoklub {

// GoogleTest prints a failed comparison through this operator and finds it by argument-dependent
// lookup in the namespace of CursorMove. Inside the unnamed namespace below it would not be found,
// and failures would show raw bytes.
std::ostream& operator<<(std::ostream& out, const CursorMove& move) {
    return out << "{" << move.cost << ", vertical " << static_cast<int>(move.vertical) << ", along "
               << static_cast<int>(move.along) << "}";
}

namespace {

constexpr std::uint8_t WhiteOnBlue = MakeAttribute(7, 1);
// Shares its background with WhiteOnBlue, so a blank looks the same in both and may be rewritten
// without a colour change, while a letter may not. BlackOnWhite differs in the background too,
// which rules out blanks as well.
constexpr std::uint8_t YellowOnBlue = MakeAttribute(14, 1);
constexpr std::uint8_t BlackOnWhite = MakeAttribute(0, 7);
constexpr std::uint8_t BoxLine = 0xCD;  // three bytes in UTF-8, "-" in ASCII

const DrawingAbilities Xterm = DrawingAbilitiesOf(test::XtermEntry());
constexpr DrawingAbilities FeedsOnly{.lineFeed = true};

TEST(CursorMovesTest, TheCheapestMoveTheTerminalHasIsChosen) {
    struct Case {
        const char* name;
        // Places are column first, then row, both from 1; a 0 means that the column or row is not
        // known. The sequences put the row first: {40, 12} is ESC[12;40H.
        CursorPlace from;
        CursorPlace to;
        DrawingAbilities drawing;
        Charset charset;
        // The row the cursor goes to: `text` from column 1, then blanks, all in `colours`;
        // `current` the terminal's colours.
        std::string_view text;
        std::uint8_t colours;
        // An int, so that it can also hold NoAttribute for unknown colours; rewriting cells is
        // then ruled out, as they might come out in the wrong colours.
        int current;
        CursorMove expected;
    };
    // The letters fill columns 1 to 52, so the cases that start at column 60 pass over blanks.
    const std::string_view letters = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    const std::string_view boxLines = "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd";
    // The expected cost can be counted from the sequence. Down one and two on is ESC[B plus two
    // letters, 3 + 2 = 5 bytes, against 7 for ESC[6;12H. Down two to column 1 is a carriage return
    // and two feeds, 3 bytes; the return belongs to Vertical::Feeds, so the part along the row is
    // Stay. With feeds alone and no carriage return, the same move falls back to ESC[7H, 4 bytes,
    // because column 1 need not be named.
    const Case cases[] = {
        {"already there",
         {40, 12},
         {40, 12},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {0, Vertical::Stay, Along::Stay}},
        {"from nowhere known: ESC[12;40H",
         {0, 0},
         {40, 12},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {8, Vertical::Absolute, Along::Stay}},
        {"from nowhere known to the top-left: ESC[H",
         {0, 0},
         {1, 1},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {3, Vertical::Absolute, Along::Stay}},
        {"forward, colours unknown: ESC[9C",
         {10, 12},
         {19, 12},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         NoAttribute,
         {4, Vertical::Stay, Along::Forward}},
        {"forward over two cells in the current colours: written again",
         {10, 12},
         {12, 12},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {2, Vertical::Stay, Along::Rewrite}},
        {"forward over two cells in other colours: ESC[2C",
         {10, 12},
         {12, 12},
         Xterm,
         Charset::Utf8,
         letters,
         YellowOnBlue,
         WhiteOnBlue,
         {4, Vertical::Stay, Along::Forward}},
        {"forward over blanks in another foreground: written again",
         {60, 12},
         {62, 12},
         Xterm,
         Charset::Utf8,
         letters,
         YellowOnBlue,
         WhiteOnBlue,
         {2, Vertical::Stay, Along::Rewrite}},
        {"forward over blanks in another background: ESC[2C",
         {60, 12},
         {62, 12},
         Xterm,
         Charset::Utf8,
         letters,
         BlackOnWhite,
         WhiteOnBlue,
         {4, Vertical::Stay, Along::Forward}},
        {"forward over box lines in UTF-8 (six bytes): ESC[2C",
         {3, 12},
         {5, 12},
         Xterm,
         Charset::Utf8,
         boxLines,
         WhiteOnBlue,
         WhiteOnBlue,
         {4, Vertical::Stay, Along::Forward}},
        {"forward over box lines in ASCII (two bytes): written again",
         {3, 12},
         {5, 12},
         Xterm,
         Charset::Ascii,
         boxLines,
         WhiteOnBlue,
         WhiteOnBlue,
         {2, Vertical::Stay, Along::Rewrite}},
        {"back two: two backspaces",
         {12, 12},
         {10, 12},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {2, Vertical::Stay, Along::Backspaces}},
        {"back thirty: ESC[30D before the equally long ESC[20G",
         {50, 12},
         {20, 12},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {5, Vertical::Stay, Along::Backward}},
        {"to column 1: carriage return",
         {50, 12},
         {1, 12},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {1, Vertical::Stay, Along::Return}},
        {"column unknown: ESC[20G",
         {0, 12},
         {20, 12},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         NoAttribute,
         {5, Vertical::Stay, Along::Address}},
        {"down one: ESC[B",
         {10, 12},
         {10, 13},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {3, Vertical::Down, Along::Stay}},
        {"down one and two on, in the current colours: ESC[B and the two written",
         {10, 5},
         {12, 6},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {5, Vertical::Down, Along::Rewrite}},
        {"up eighteen: ESC[2d is shorter than ESC[18A",
         {10, 20},
         {10, 2},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {4, Vertical::Address, Along::Stay}},
        {"down three in column 1: three line feeds",
         {1, 5},
         {1, 8},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {3, Vertical::Feeds, Along::Stay}},
        {"down two to column 1: a carriage return and two line feeds",
         {30, 5},
         {1, 7},
         Xterm,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {3, Vertical::Feeds, Along::Stay}},
        {"line feeds alone, in column 1",
         {1, 5},
         {1, 7},
         FeedsOnly,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {2, Vertical::Feeds, Along::Stay}},
        {"line feeds alone, not in column 1: no feed, which may return the carriage",
         {30, 5},
         {1, 7},
         FeedsOnly,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {4, Vertical::Absolute, Along::Stay}},
        {"basic, back: a carriage return and ESC[19C",
         {30, 12},
         {20, 12},
         BasicDrawing,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         NoAttribute,
         {6, Vertical::Stay, Along::ReturnForward}},
        {"basic, back near the start: a carriage return and two cells written",
         {30, 12},
         {3, 12},
         BasicDrawing,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {3, Vertical::Stay, Along::ReturnRewrite}},
        {"basic, to another row: ESC[14;5H",
         {30, 12},
         {5, 14},
         BasicDrawing,
         Charset::Utf8,
         letters,
         WhiteOnBlue,
         WhiteOnBlue,
         {7, Vertical::Absolute, Along::Stay}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<Cell, ScreenColumns> cells;
        // The whole row is filled, blanks included, because the chooser may look at the cells
        // between the two columns. Index 0 is column 1.
        for (int column = 0; column < ScreenColumns; ++column) {
            const bool text = column < static_cast<int>(c.text.size());
            cells[column] = Cell{
                text ? static_cast<std::uint8_t>(c.text[column]) : std::uint8_t{' '}, c.colours};
        }
        // CursorRow takes the addresses of the glyphs and the cells, so both must live until the
        // comparison is done.
        const GlyphSet glyphs = GlyphsOf(c.charset);
        EXPECT_EQ(
            ChooseCursorMove(c.from, c.to, c.drawing, CursorRow{cells.data(), &glyphs, c.current}),
            c.expected)
            << c.name;
    }
}

TEST(CursorMovesTest, GlyphLengthsCountTheBytesOfTheCharacterSet) {
    std::array<Cell, ScreenColumns> cells{};
    cells[0] = Cell{'a', WhiteOnBlue};
    cells[1] = Cell{BoxLine, WhiteOnBlue};
    cells[2] = Cell{'b', WhiteOnBlue};
    const GlyphSet utf8 = GlyphsOf(Charset::Utf8);
    const GlyphSet ascii = GlyphsOf(Charset::Ascii);
    // The end column is not counted: columns 1 to 3 hold a, the box line and b, so UTF-8 gives 1 +
    // 3 + 1 = 5 and ASCII 3.
    EXPECT_EQ(GlyphLengths(CursorRow{cells.data(), &utf8, WhiteOnBlue}, 1, 4), 5);
    EXPECT_EQ(GlyphLengths(CursorRow{cells.data(), &ascii, WhiteOnBlue}, 1, 4), 3);
    // Equal columns are an empty range, even though column 2 holds a three-byte glyph.
    EXPECT_EQ(GlyphLengths(CursorRow{cells.data(), &utf8, WhiteOnBlue}, 2, 2), 0);
}

}  // namespace
}  // namespace videoklub
