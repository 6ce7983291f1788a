/*
 * Opens a blue panel, writes the genre legend from column 4 of row 3, and reads the screen image
 * back cell by cell to check text, colours and the cursor's final column.
 */
#include "films/film_questions.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screens.h"
#include "support/scripted_terminal.h"

namespace videoklub {
namespace {

using test::ScriptedTerminal;
using test::TextAt;

class FilmQuestionsTest : public ::testing::Test {
  protected:
    ScriptedTerminal terminal;
    Console console{terminal};
    const ScreenImage& screen() { return console.Screen(); }
};

TEST_F(FilmQuestionsTest, GenreLegendHasRedInitials) {
    OpenPanel(console, 1, 1, 80, 25, ColourBlue);
    console.MoveCursor(4, 3);
    ShowGenreLegend(console);
    const std::string legend = "  Akcioni  Drama  S/f  Komedija  Triler";
    EXPECT_EQ(TextAt(screen(), 4, 3, 39), legend);
    EXPECT_EQ(console.CursorColumn(), 4 + 39);
    for (std::size_t i = 0; i < legend.size(); ++i) {
        SCOPED_TRACE(i);
        // Each initial is written in red together with the two blanks before it.
        const bool initial = legend[i] == ' ' || (i >= 2 && legend[i - 1] == ' ');
        // For i = 11, the D behind two blanks, the cell is column 15 and red; for i = 12 it is
        // white.
        EXPECT_EQ(screen().At(4 + static_cast<int>(i), 3).attribute,
                  MakeAttribute(initial ? ColourRed : ColourWhite, ColourBlue));
    }
    // Column 43 is the first cell behind the legend, so this shows that white stays the text
    // colour for whatever is written next.
    console.WriteChar('x');
    EXPECT_EQ(screen().At(43, 3).attribute, MakeAttribute(ColourWhite, ColourBlue));
}

}  // namespace
}  // namespace videoklub
