#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "base/stops.h"
#include "console/keys.h"
#include "support/decoded_keys.h"
#include "support/expect_stop.h"
#include "support/keys_script.h"
#include "support/scripted_terminal.h"

namespace videoklub {
namespace {

using test::RowText;
using test::ScriptedTerminal;
using test::TextAt;

class ConsoleTest : public ::testing::Test {
  protected:
    // Members are built in declaration order: the console is given this terminal, so the terminal
    // has to come first.
    ScriptedTerminal terminal;
    Console console{terminal};
    const ScreenImage& screen() { return console.Screen(); }
};

TEST_F(ConsoleTest, InvalidWindowsChangeNothing) {
    console.SetWindow(10, 5, 20, 8);
    // Positions count from the window's corner: 3,2 in the window at 10,5 is screen cell 12,6,
    // from 10 + 3 - 1 and 5 + 2 - 1.
    console.MoveCursor(3, 2);
    struct Case {
        int left, top, right, bottom;
    };
    const Case invalid[] = {{0, 1, 80, 25}, {1, 1, 81, 25}, {1, 0, 80, 25},
                            {1, 1, 80, 26}, {5, 1, 4, 25},  {1, 6, 80, 5}};
    for (const Case& c : invalid) {
        SCOPED_TRACE(::testing::Message()
                     << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        console.SetWindow(static_cast<std::uint8_t>(c.left), static_cast<std::uint8_t>(c.top),
                          static_cast<std::uint8_t>(c.right), static_cast<std::uint8_t>(c.bottom));
        EXPECT_EQ(console.CursorColumn(), 3);
        EXPECT_EQ(console.CursorRow(), 2);
        console.WriteChar('x');  // still lands in the 10,5 window
        EXPECT_EQ(screen().At(12, 6).character, 'x');
        console.MoveCursor(3, 2);
    }
    // A valid window puts the cursor at its top-left cell.
    console.SetWindow(2, 2, 78, 24);
    EXPECT_EQ(screen().cursorColumn, 2);
    EXPECT_EQ(screen().cursorRow, 2);
}

TEST_F(ConsoleTest, MoveCursorOutsideTheWindowDoesNothing) {
    console.SetWindow(2, 2, 78, 24);  // 77 columns, 23 rows
    console.MoveCursor(5, 23);
    console.MoveCursor(1, 24);
    EXPECT_EQ(console.CursorRow(), 23);
    console.MoveCursor(78, 1);
    console.MoveCursor(0, 1);
    EXPECT_EQ(console.CursorColumn(), 5);
    console.MoveCursor(77, 1);
    EXPECT_EQ(console.CursorColumn(), 77);
}

TEST_F(ConsoleTest, WritingWrapsAtTheLastColumnAndScrollsAtTheBottomRight) {
    console.SetWindow(11, 3, 20, 5);  // 10 x 3
    console.SetBackground(1);
    console.SetTextColor(15);
    console.ClearWindow();
    // Ten characters fill the ten columns, and the cursor wraps at once to column 1 of row 2. The
    // next text fills row 2 with its first ten characters and leaves "third" on row 3.
    console.WriteText("first row.");
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 2);
    console.WriteText("second....third");
    EXPECT_EQ(TextAt(screen(), 11, 5, 10), "third     ");
    console.MoveCursor(10, 3);
    console.WriteChar('!');  // the bottom-right cell: the window scrolls up one row
    EXPECT_EQ(TextAt(screen(), 11, 3, 10), "second....");
    EXPECT_EQ(TextAt(screen(), 11, 4, 10), "third    !");
    EXPECT_EQ(TextAt(screen(), 11, 5, 10), std::string(10, ' '));
    EXPECT_EQ(screen().At(11, 5).attribute, MakeAttribute(15, 1));
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 3);
    // Cells outside the window never change.
    EXPECT_EQ(screen().At(10, 3).character, ' ');
    EXPECT_EQ(screen().At(10, 3).attribute, MakeAttribute(7, 0));
    EXPECT_EQ(screen().At(21, 5).attribute, MakeAttribute(7, 0));
}

TEST_F(ConsoleTest, EndLineOnTheBottomRowScrolls) {
    console.SetWindow(1, 1, 80, 3);
    console.WriteText("a");
    console.EndLine();
    console.WriteText("b");
    console.EndLine();
    console.WriteText("c");
    // This line end comes on the last of three rows: a leaves at the top, b and c move up, and row
    // 3 comes in blank.
    console.EndLine();
    EXPECT_EQ(RowText(screen(), 1)[0], 'b');
    EXPECT_EQ(RowText(screen(), 2)[0], 'c');
    EXPECT_EQ(RowText(screen(), 3), std::string(80, ' '));
    EXPECT_EQ(console.CursorRow(), 3);
}

TEST_F(ConsoleTest, ColoursAndBlinking) {
    console.SetTextColor(4);
    console.SetBackground(1);
    console.WriteChar('r');
    // Adding 16 to a colour sets blinking and leaves 14 as the foreground. Blinking lasts until a
    // text colour without the 16 is set, as 15 is below.
    console.SetTextColor(16 + 14);  // yellow, blinking
    console.WriteChar('y');
    console.SetBackground(9);  // low three bits: blue; blinking stays
    console.WriteChar('b');
    console.SetTextColor(15);
    console.WriteChar('w');
    EXPECT_EQ(screen().At(1, 1).attribute, MakeAttribute(4, 1));
    EXPECT_EQ(screen().At(2, 1).attribute, MakeAttribute(14, 1, true));
    EXPECT_EQ(screen().At(3, 1).attribute, MakeAttribute(14, 1, true));
    EXPECT_EQ(screen().At(4, 1).attribute, MakeAttribute(15, 1));
}

TEST_F(ConsoleTest, WriteRightAlignedAndWriteInteger) {
    console.WriteRightAligned("abc", 6);
    // A text longer than its width is written whole, while abc in 6 gets three blanks in front.
    console.WriteRightAligned("long", 2);
    console.WriteInteger(-32768);
    console.WriteChar('|');
    console.WriteInteger(0);
    console.WriteInteger(305);
    EXPECT_EQ(TextAt(screen(), 1, 1, 21), "   abclong-32768|0305");
}

TEST_F(ConsoleTest, ReadKeyGivesZeroThenTheScanCode) {
    terminal.TypeExtended(59).Type("x");
    EXPECT_EQ(console.ReadKey(), 0);
    EXPECT_EQ(console.ReadKey(), 59);
    EXPECT_EQ(console.ReadKey(), 'x');
    // A screen was shown before each wait, none for the scan code already taken.
    EXPECT_EQ(terminal.shown.size(), 2u);
}

TEST_F(ConsoleTest, TypedAheadKeysAreTakenWithoutShowingTheScreen) {
    terminal.TypeAhead("17").Type("3");
    EXPECT_EQ(console.ReadKey(), '1');
    EXPECT_EQ(console.ReadKey(), '7');
    EXPECT_TRUE(terminal.shown.empty());
    EXPECT_EQ(console.ReadKey(), '3');
    EXPECT_EQ(terminal.shown.size(), 1u);
}

// A capacity of 255 is above the editor's limit of 126 characters, so the whole edited line comes
// back and no cut by the string can hide a fault.
std::string ReadLineFrom(Console& console) {
    return console.ReadLine<255>().Text();
}

TEST_F(ConsoleTest, LineEditorKeys) {
    struct Case {
        const char* name;
        std::string keys;
        std::string line;
        std::string shown;  // row 1 afterwards, trimmed to 12 characters
    };
    // Built with a count because a literal holding a NUL would end there when turned into a
    // string. In the keys it marks the next byte as a scan code, so H and the semicolon do not
    // reach the line.
    const std::string ext = std::string(1, '\0');
    // Ctrl-D and Ctrl-F bring back erased characters: abc less two is a, and Ctrl-D adds b; abcd
    // less three is a, and Ctrl-F adds bcd. Escape and Ctrl-A drop the whole line, Ctrl-S erases
    // one character.
    const Case cases[] = {
        {"plain", "abc\r", "abc", "abc         "},
        {"backspace", "abc\bd\r", "abd", "abd         "},
        {"ctrl-s", "abc\x13\x13\r", "a", "a           "},
        {"escape",
         "abc\x1b"
         "de\r",
         "de", "de          "},
        {"ctrl-a", "abc\x01\r", "", "            "},
        {"backspace on empty", "\b\x1b\x13\x01x\r", "x", "x           "},
        {"ctrl-d brings back one", "abc\b\b\x04\r", "ab", "ab          "},
        {"ctrl-f brings back the rest", "abcd\b\b\b\x06\r", "abcd", "abcd        "},
        {"ctrl-z and controls ignored", "a\x1a\x07\tb\r", "ab", "ab          "},
        {"extended keys ignored", "a" + ext + "H" + ext + ";b\r", "ab", "ab          "},
        {"bytes above 127", "\x82\xa0\r", "\x82\xa0", "\x82\xa0          "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTerminal scripted;
        Console fresh(scripted);
        scripted.Type(c.keys);
        EXPECT_EQ(ReadLineFrom(fresh), c.line);
        EXPECT_EQ(TextAt(fresh.Screen(), 1, 1, 12), c.shown);
        EXPECT_EQ(fresh.CursorColumn(), 1);
        EXPECT_EQ(fresh.CursorRow(), 2);
    }
}

TEST_F(ConsoleTest, RecallBringsBackThePreviousLine) {
    // Recall goes by position in the previous line: XY stands for the first two characters of
    // MARATONCI, so two Ctrl-D add the third and fourth, R and A. The next recall then starts from
    // XYRA, without TONCI.
    terminal.Type("MARATONCI\r").Type("\x06\r").Type("XY\x04\x04\r").Type("\x04\x06\r");
    EXPECT_EQ(ReadLineFrom(console), "MARATONCI");
    EXPECT_EQ(ReadLineFrom(console), "MARATONCI");
    EXPECT_EQ(ReadLineFrom(console), "XYRA");
    // Recall stops at the end of the previous line.
    EXPECT_EQ(ReadLineFrom(console), "XYRA");
    EXPECT_EQ(TextAt(console.Screen(), 1, 4, 6), "XYRA  ");
}

TEST_F(ConsoleTest, ALineHoldsAtMost126Characters) {
    // Four of the 130 characters are refused: the other 126 fill the 80 columns of row 1 and 46 of
    // row 2. The recall gives 126 too, so the refused ones are not kept.
    terminal.Type(std::string(130, 'q') + "\r").Type("\x06\r");
    EXPECT_EQ(ReadLineFrom(console), std::string(126, 'q'));
    // The line wrapped onto the second row and the cursor went below it.
    EXPECT_EQ(TextAt(console.Screen(), 1, 2, 47), std::string(46, 'q') + " ");
    EXPECT_EQ(console.CursorRow(), 3);
    EXPECT_EQ(ReadLineFrom(console), std::string(126, 'q'));
}

TEST_F(ConsoleTest, BackspaceAcrossAWrappedRowErasesTheCellOnTheRowAbove) {
    console.SetWindow(1, 1, 10, 5);
    // The first ten characters fill row 1 and ab goes to row 2. Three backspaces take b, a and
    // then 9, which stands in column 10 of the row above, so the cursor goes back over the wrap.
    terminal.Type("0123456789ab\b\b\b\r");
    EXPECT_EQ(ReadLineFrom(console), "012345678");
    EXPECT_EQ(TextAt(console.Screen(), 1, 1, 10), "012345678 ");
    EXPECT_EQ(TextAt(console.Screen(), 1, 2, 3), "   ");
}

TEST_F(ConsoleTest, ReadLineCutsToItsCapacityAndReadFirstCharTakesTheFirst) {
    terminal.Type(std::string(30, 'n') + "\r").Type("\r").Type("drama\r").Type("\r");
    EXPECT_EQ(console.ReadLine<20>().View(), std::string(20, 'n'));
    EXPECT_TRUE(console.ReadLine<20>().Empty());
    EXPECT_EQ(console.ReadFirstChar(), 'd');
    EXPECT_EQ(console.ReadFirstChar(), 13);
}

TEST_F(ConsoleTest, BreakDiscardsTypedAheadKeysWritesCaretCAndStops) {
    console.WriteText("Prompt: ");
    terminal.Type("a").Break().TypeAhead("bc");
    EXPECT_EQ(console.ReadKey(), 'a');
    // FAIL returns from the test when no stop comes, so the checks after the handler run only once
    // a ProgramStop was caught.
    try {
        console.ReadKey();
        FAIL() << "the break did not stop the program";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.status, 255);
        EXPECT_TRUE(stop.report.empty());
        EXPECT_TRUE(stop.showScreen);
    }
    EXPECT_EQ(TextAt(console.Screen(), 1, 1, 11), "Prompt: ^C ");
    EXPECT_EQ(console.CursorRow(), 2);
    EXPECT_TRUE(terminal.ScriptDone());
}

// A break from outside (SIGTERM, a hang-up) keeps the session's work for the next start, so it
// does not end the screen with the operator's "^C": the screen stays as it was.
TEST(ConsoleBreakTest, ABreakFromOutsideStopsWithoutCaretC) {
    class OutsideBreakTerminal : public test::ScriptedTerminal {
      public:
        bool BreakFromOutside() override { return true; }
    };
    OutsideBreakTerminal terminal;
    Console console(terminal);
    console.WriteText("Prompt: ");
    terminal.Type("a").Break().TypeAhead("bc");
    EXPECT_EQ(console.ReadKey(), 'a');
    try {
        console.ReadKey();
        FAIL() << "the break did not stop the program";
    } catch (const ProgramStop& stop) {
        EXPECT_EQ(stop.status, 255);
        EXPECT_FALSE(stop.operatorBreak);
    }
    EXPECT_EQ(TextAt(console.Screen(), 1, 1, 11), "Prompt:    ");
    EXPECT_EQ(console.CursorRow(), 1);
    EXPECT_EQ(console.CursorColumn(), 9);
}

TEST_F(ConsoleTest, TheEndOfInputStopsTheProgram) {
    terminal.Type("ab");
    // The script ends without Enter, and the read stops with the same status 255 and empty report
    // as a break.
    test::ExpectStop(255, "", [&] { ReadLineFrom(console); });
}

TEST_F(ConsoleTest, DelayShowsTheScreenAndKeepsTypedKeys) {
    console.DelayMs(0);
    EXPECT_TRUE(terminal.waits.empty());
    terminal.TypeAhead("k");
    console.WriteText("poruka");
    // 50000 is above 32767, the signed 16-bit limit, and has to arrive unchanged in one wait; the
    // zero delay above makes none.
    console.DelayMs(50000);
    EXPECT_EQ(terminal.waits, std::vector<std::uint16_t>{50000});
    // The message is on the screen for the whole delay, although a key was typed ahead.
    ASSERT_EQ(terminal.shown.size(), 1u);
    EXPECT_EQ(TextAt(terminal.shown.back(), 1, 1, 6), "poruka");
    EXPECT_EQ(console.ReadKey(), 'k');
}

TEST(ParseIntegerTest, Conversions) {
    struct Case {
        std::string text;
        int value;
        int errorPosition;
    };
    // Positions count from 1, with 0 for success; a text that ends too soon gives one past its
    // end, so three blanks give 4. A failed text has the value 0. Numbers are taken to 32 bits and
    // cut to the low 16: 65537 is $10001 and gives 1. 2147483648 is refused only after its last
    // digit, at 11, while ten nines exceed even 32 unsigned bits and are refused at the tenth.
    const Case cases[] = {
        {" 42", 42, 0},
        {"42 ", 0, 3},
        {"", 0, 1},
        {"   ", 0, 4},
        {"-", 0, 2},
        {"+", 0, 2},
        {"12a", 0, 3},
        {"a12", 0, 1},
        {"+7", 7, 0},
        {"$1F", 31, 0},
        {"$1f", 31, 0},
        {"$", 0, 2},
        {"-$10", -16, 0},
        {"$1G", 0, 3},
        {"$FFFF", -1, 0},
        {"$FFFFFFFF", -1, 0},
        {"$100000000", 0, 10},
        {"-32768", -32768, 0},
        {"32767", 32767, 0},
        {"32768", -32768, 0},
        {"65537", 1, 0},
        {"2147483647", -1, 0},
        {"-2147483648", 0, 0},
        {"2147483648", 0, 11},
        {"-2147483649", 0, 12},
        {"99999999999", 0, 10},
        {"0030", 30, 0},
        {"1 2", 0, 2},
        {"- 1", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const ParsedInteger parsed = ParseInteger(c.text);
        EXPECT_EQ(parsed.value, c.value);
        EXPECT_EQ(parsed.errorPosition, c.errorPosition);
    }
}

TEST(UpCaseCharTest, OnlyLettersAToZChange) {
    EXPECT_EQ(UpCaseChar('z'), 'Z');
    EXPECT_EQ(UpCaseChar('a'), 'A');
    EXPECT_EQ(UpCaseChar('Z'), 'Z');
    EXPECT_EQ(UpCaseChar('1'), '1');
    EXPECT_EQ(UpCaseChar('{'), '{');
    EXPECT_EQ(UpCaseChar(static_cast<char>(160)), static_cast<char>(160));
    EXPECT_EQ(UpCaseChar(static_cast<char>(0x82)), static_cast<char>(0x82));
}

TEST(RuntimeErrorReportTest, ThreeDigitsAndUpperCaseHexadecimal) {
    // Each half of the address is filled with zeros to four digits: 1A becomes 001A.
    EXPECT_EQ(RuntimeErrorReport(2, {0x1A, 0xBEEF}), "Runtime error 002 at 001A:BEEF.");
    EXPECT_EQ(RuntimeErrorReport(203, {0, 0}), "Runtime error 203 at 0000:0000.");
}

}  // namespace
}  // namespace videoklub

namespace videoklub {
namespace {

// A scan code left behind by a ReadKey that took only the 0 is no character of the next line;
// the ReadKey right after the 0 gets it, as a menu reads it.
TEST(ConsoleKeysTest, NoLineTakesAScanCodeAnEarlierReadLeft) {
    test::ScriptedTerminal terminal;
    // Left gives two codes, 0 and 75, and 75 is also the letter K: a line that took the code left
    // behind would read Kab.
    terminal.Type(test::Keys("<left>ab<enter><down>"));
    Console console(terminal);
    EXPECT_EQ(console.ReadKey(), 0);
    EXPECT_EQ(console.ReadLine<20>().View(), "ab");
    EXPECT_EQ(console.ReadKey(), 0);
    EXPECT_EQ(static_cast<std::uint8_t>(console.ReadKey()), ScanCode::Down);
}

// A full line takes no more characters and rings the bell for each; a refused character is one
// key without a character of its own to ReadKey, read in silence.
TEST(ConsoleKeysTest, AFullLineRingsTheBellAndARefusedCharacterIsAKeyWithoutACharacter) {
    test::ScriptedTerminal terminal;
    terminal.Type(std::string(MaxLineLength + 2, 'a') + "\r");
    terminal.TypeKeys({Key{.refused = true}, Key{'x', 0}});
    Console console(terminal);
    EXPECT_EQ(console.ReadLine<255>().View().size(), MaxLineLength);
    EXPECT_EQ(terminal.bells, 2);
    EXPECT_EQ(console.ReadKey(), 0);
    EXPECT_EQ(static_cast<std::uint8_t>(console.ReadKey()), ScanCode::NoCode);
    EXPECT_EQ(console.ReadKey(), 'x');
    EXPECT_EQ(terminal.bells, 2);
}

// Keys of two or three characters (a letter written as two, an ellipsis) are taken whole or not
// at all, and a line cut to a field shorter than itself never splits one.
TEST(ConsoleKeysTest, AKeyOfSeveralCharactersIsTakenAndKeptWhole) {
    struct Case {
        const char* name;
        std::string typed;  // UTF-8 as a terminal sends it, then Enter
        std::size_t field;  // the characters the answer keeps
        std::string line;   // what the whole line holds
        std::string kept;   // what the field keeps
    };
    const std::string a18(18, 'a');
    const Case cases[] = {
        {"a pair inside the field", a18 + "\xc4\x91", 20, a18 + "dj", a18 + "dj"},
        {"a pair across the edge", a18 + "a\xc4\x91", 20, a18 + "adj", a18 + "a"},
        {"an ellipsis across the edge", a18 + "\xe2\x80\xa6", 20, a18 + "...", a18},
        {"a pair behind the edge", a18 + "ab\xc4\x91", 20, a18 + "abdj", a18 + "ab"},
        // Erased and brought back with Ctrl-D, the pair is still one key.
        {"a pair brought back", "\xc4\x90\x08\x08\x04\x04", 1, "Dj", ""},
        // A character typed in place of the second letter parts the first from it.
        {"a pair parted", "\xc4\x90\x08x", 1, "Dx", "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedTerminal terminal;
        terminal.TypeKeys(test::DecodedKeys(c.typed + "\r"));
        Console console(terminal);
        const TypedLine line = console.ReadTypedLine<255>();
        EXPECT_EQ(line.View(), c.line);
        EXPECT_EQ(line.KeptLength(c.field), c.kept.size());
        EXPECT_EQ(terminal.bells, 0);
    }
    // Where the line itself is as long as the field, the pair that does not fit is refused.
    test::ScriptedTerminal terminal;
    terminal.TypeKeys(test::DecodedKeys(std::string(19, 'a') + "\xc4\x91\r"));
    Console console(terminal);
    EXPECT_EQ(console.ReadLine<20>().View(), std::string(19, 'a'));
    EXPECT_EQ(terminal.bells, 1);
}

// Escape followed at once by a key is two keys; a complete sequence of a key the program does
// not know is one key without a character, which a line ignores, and what follows is typed.
TEST(ConsoleKeysTest, EscapeAndTheSequencesOfUnknownKeysInALine) {
    struct Case {
        std::string typed;
        std::string line;
    };
    const Case cases[] = {
        {"ab\x1b"
         "c",
         "c"},                     // Escape clears the line, then c
        {"ab\x1bOKc", "abc"},      // SS3 K
        {"ab\x1bOLIJA", "abIJA"},  // SS3 L, then I J A typed
        {"ab\x1b[1;2Xc", "abc"},   // CSI 1;2 X
        {"ab\x1b[Dc", "abc"},      // Left
        {"ab\x1b[", "["},          // Escape and [ with nothing behind them: two keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.typed));
        std::vector<Key> keys = test::DecodedKeys(c.typed);
        keys.push_back(Key{EnterKey, 0});
        test::ScriptedTerminal terminal;
        terminal.TypeKeys(keys);
        Console console(terminal);
        EXPECT_EQ(console.ReadLine<255>().View(), c.line);
        EXPECT_EQ(terminal.bells, 0);
    }
}

}  // namespace
}  // namespace videoklub
