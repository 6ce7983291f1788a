/*
 * Draws framed windows, panels, pauses and repeated questions on a scripted terminal and checks
 * the cells, colours and cursor they leave. A frame or panel makes its inside the console's
 * window, so the cursor calls after it count from that corner, while cells are checked at screen
 * positions. Keys are queued before the pause or question that takes them.
 */
#include "console/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_terminal.h"

namespace videoklub {
namespace {

using test::Cp437;
using test::RowText;
using test::ScriptedTerminal;
using test::TextAt;

class ScreensTest : public ::testing::Test {
  protected:
    ScriptedTerminal terminal;
    Console console{terminal};
    const ScreenImage& screen() { return console.Screen(); }
};

TEST_F(ScreensTest, FramedWindowGeometry) {
    DrawFramedWindow(console, 1, 1, 80, 25, ColourBlue, " UNESI NOVI FILM ");
    const ScreenImage& s = screen();
    std::string top = Cp437("╔");
    // Columns 2 to 78 hold 77 line characters between corners at 1 and 79; column 80 stays blank.
    // The 17-character title then replaces as many of them from column 31, index 30, so the row
    // keeps its 80 characters.
    for (int column = 2; column <= 78; ++column) {
        top += Cp437("═");
    }
    top += Cp437("╗") + " ";
    top.replace(30, 17, " UNESI NOVI FILM ");
    EXPECT_EQ(RowText(s, 1), top);
    for (int row = 2; row <= 24; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(RowText(s, row), Cp437("║") + std::string(77, ' ') + Cp437("║") + " ");
    }
    std::string bottom = Cp437("╚");
    for (int i = 0; i < 77; ++i)
        bottom += Cp437("═");
    EXPECT_EQ(RowText(s, 25), bottom + Cp437("╝") + " ");
    // Every cell, the unwritten column 80 included, is blue; the frame is white.
    for (const Cell& cell : s.cells) {
        // ASSERT ends the test at the first wrong cell, where EXPECT could report 2000 of them.
        // Blanks are left out of the foreground check, as they show none.
        ASSERT_EQ(BackgroundOf(cell.attribute), ColourBlue);
        if (cell.character != ' ') {
            ASSERT_EQ(ForegroundOf(cell.attribute), ColourWhite);
        }
    }
    // The interior is the active window, its top-left cell at screen column 2, row 2.
    EXPECT_EQ(s.cursorColumn, 2);
    EXPECT_EQ(s.cursorRow, 2);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 1);
    console.MoveCursor(77, 23);
    EXPECT_EQ(console.CursorColumn(), 77);
    // Column 78 of the window would be the right frame line, screen column 79, so the move is
    // refused.
    console.MoveCursor(78, 23);
    EXPECT_EQ(console.CursorColumn(), 77);
}

TEST_F(ScreensTest, TitlesStandAtColumn39LessHalfTheirLength) {
    struct Case {
        std::string title;
        int firstColumn;
    };
    const Case cases[] = {
        {" UNESI NOVI FILM ", 31},                // odd: 39 - (17 - 1) / 2
        {" PREGLED PODATAKA SVIH CLANOVA ", 24},  // odd: 31 characters
        {" BRISANJE FILMOVA ", 30},               // even: 39 - 18 / 2
        {" PREGLED SVIH FILOMVA ", 28},           // even: 22 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DrawFramedWindow(console, 1, 1, 80, 25, ColourBlue, c.title);
        const std::string row = RowText(screen(), 1);
        EXPECT_EQ(row.find(c.title), static_cast<std::size_t>(c.firstColumn - 1));
        // The cell before the title must still be the horizontal line, 205 in code page 437. The
        // cast keeps 205 from turning negative where char is signed.
        EXPECT_EQ(static_cast<unsigned char>(row[static_cast<std::size_t>(c.firstColumn) - 2]),
                  205);
    }
}

TEST_F(ScreensTest, PauseForKeyEndsTheRowFirst) {
    OpenPanel(console, 1, 1, 80, 25, ColourBlue);
    terminal.Type("xy");
    // Leaves the cursor at column 7, so the line end before the prompt only closes this row and
    // the prompt stands on row 2.
    console.WriteText("Poruka");
    PauseForKey(console);
    EXPECT_EQ(TextAt(screen(), 1, 2, 44), " Pritisnite neki taster za nastavak rada !  ");
    EXPECT_EQ(console.CursorRow(), 3);
    EXPECT_EQ(console.CursorColumn(), 1);
    // At column 1 one empty row separates the last output from the prompt.
    PauseForKey(console);
    EXPECT_EQ(RowText(screen(), 3), std::string(80, ' '));
    EXPECT_EQ(TextAt(screen(), 1, 4, 43), " Pritisnite neki taster za nastavak rada ! ");
    EXPECT_EQ(console.CursorRow(), 5);
    EXPECT_EQ(terminal.shown.size(), 2u);
}

TEST_F(ScreensTest, PauseAndClearClearsTheWindowAfterTheKey) {
    OpenPanel(console, 5, 5, 40, 10, ColourBlue);
    terminal.Type("k");
    console.WriteText("Kartica");
    PauseAndClear(console);
    // The image shown at the wait still has the text; the clearing comes after the key.
    EXPECT_EQ(TextAt(terminal.shown.at(0), 5, 5, 7), "Kartica");
    EXPECT_EQ(TextAt(screen(), 5, 5, 36), std::string(36, ' '));
    EXPECT_EQ(screen().cursorColumn, 5);
    EXPECT_EQ(screen().cursorRow, 5);
}

// The interior the rental panels are opened on is the window the command frame leaves.
TEST_F(ScreensTest, TheCommandFrameLeavesItsInteriorAsTheWindow) {
    constexpr ScreenArea interior = CommandFrameInterior;
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<int>{interior.left, interior.top, interior.right, interior.bottom}),
              (std::vector<int>{2, 2, 78, 24}));
    DrawCommandFrame(console, " T ");
    const int width = interior.right - interior.left + 1;
    const int height = interior.bottom - interior.top + 1;
    // Marks three corners only: a character in the bottom-right cell would scroll the window and
    // move the others.
    console.WriteChar('a');
    console.MoveCursor(static_cast<std::uint8_t>(width), 1);
    console.WriteChar('r');
    console.MoveCursor(1, static_cast<std::uint8_t>(height));
    console.WriteChar('b');
    EXPECT_EQ(screen().At(interior.left, interior.top).character, 'a');
    EXPECT_EQ(screen().At(interior.right, interior.top).character, 'r');
    EXPECT_EQ(screen().At(interior.left, interior.bottom).character, 'b');
    // One column or row further is outside the window: the cursor does not go there.
    console.MoveCursor(static_cast<std::uint8_t>(width + 1), 1);
    console.MoveCursor(1, static_cast<std::uint8_t>(height + 1));
    EXPECT_EQ(console.CursorColumn(), 2);
    EXPECT_EQ(console.CursorRow(), height);
}

TEST_F(ScreensTest, AskInPlaceTypesOverTheEarlierAnswer) {
    DrawFramedWindow(console, 1, 1, 80, 25, ColourBlue, " T ");
    console.WriteText(" Zanr : ");
    // X is refused and the cursor goes back behind the eight characters of the question; a is then
    // typed over x, and yz stays.
    terminal.Type("xyz\r").Type("a\r");
    const char letter = AskInPlace(
        console, [&] { return UpCaseChar(console.ReadFirstChar()); },
        [](char c) { return c == 'A'; });
    EXPECT_EQ(letter, 'A');
    // The shorter answer stands over the first character of the longer one.
    EXPECT_EQ(TextAt(screen(), 2, 2, 11), " Zanr : ayz");
    EXPECT_EQ(console.CursorRow(), 2);
    EXPECT_EQ(console.CursorColumn(), 1);
}

TEST_F(ScreensTest, AskInPlaceOnTheBottomRowReadsOnTheNewBlankRow) {
    DrawFramedWindow(console, 1, 1, 80, 25, ColourBlue, " T ");
    console.MoveCursor(1, 23);
    console.WriteText(" Broj : ");
    // The question stands on the window's last row, screen row 24. Enter after abc scrolls it to
    // 23, and the 7 goes to the same column on the blank row below; its Enter scrolls both once
    // more, to 22 and 23.
    terminal.Type("abc\r").Type("7\r");
    const auto answer = AskInPlace(
        console, [&] { return console.ReadLine<255>(); },
        [](const BoundedString<255>& text) {
            return ParseInteger(text.View()).errorPosition == 0;
        });
    EXPECT_EQ(answer.View(), "7");
    // Each line end scrolled the window: the question went up, the second answer stands alone.
    EXPECT_EQ(TextAt(screen(), 2, 22, 11), " Broj : abc");
    EXPECT_EQ(TextAt(screen(), 2, 23, 10), "        7 ");
    EXPECT_EQ(TextAt(screen(), 2, 24, 10), std::string(10, ' '));
}

}  // namespace
}  // namespace videoklub
