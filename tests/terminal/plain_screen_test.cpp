/*
 * Pins the bytes AppendPlainScreen writes for a small screen image. Each case builds its image
 * with ScreenWith, lets the function append to an empty string and compares the whole result,
 * erase sequence included. The charset chosen in the case decides how the non-ASCII cells come
 * out.
 */
#include "terminal/plain_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace videoklub {
namespace {

constexpr std::string_view EraseAndHome = "\x1b[2J\x1b[H";

// Columns and rows count from 1, so text[0] lands in column 1; cells no text covers keep what a
// new ScreenImage holds.
ScreenImage ScreenWith(std::initializer_list<std::pair<int, std::string_view>> rows, int column,
                       int row) {
    ScreenImage screen;
    for (const auto& [number, text] : rows) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            screen.At(static_cast<int>(i) + 1, number).character =
                static_cast<std::uint8_t>(text[i]);
        }
    }
    screen.cursorColumn = column;
    screen.cursorRow = row;
    return screen;
}

TEST(PlainScreenTest, TheRowsAboveTheCursorAndTheCursorsRowUpToItAsLines) {
    const std::string fullRow(ScreenColumns, '*');
    struct Case {
        const char* name;
        ScreenImage screen;
        Charset charset;
        std::string text;  // after the erase
    };
    // With the cursor at column 9, "Red: x  yz" keeps the eight characters before it and loses
    // "yz", while "  ab  " in a row above loses only its trailing blanks.
    const Case cases[] = {
        {"a line at the top, the cursor below it", ScreenWith({{1, "Dovidjenja"}}, 1, 2),
         Charset::Utf8, "Dovidjenja\r\n"},
        {"blank rows are empty lines, the cursor's row keeps its blanks up to the cursor",
         ScreenWith({{2, "  ab  "}, {3, "Red: x  yz"}}, 9, 3), Charset::Utf8,
         "\r\n  ab\r\nRed: x  "},
        {"the cursor at the top-left: nothing", ScreenWith({{1, "abc"}}, 1, 1), Charset::Utf8, ""},
        {"a full row stays whole", ScreenWith({{1, fullRow}}, 1, 2), Charset::Utf8,
         std::string(80, '*') + "\r\n"},
        // Box lines and control bytes go out as glyphs, never as themselves.
        {"glyphs in UTF-8", ScreenWith({{1, "\xc9\xcd\x1b\x07"}}, 1, 2), Charset::Utf8,
         "\xe2\x95\x94\xe2\x95\x90\xe2\x86\x90\xe2\x80\xa2\r\n"},
        {"glyphs in ASCII", ScreenWith({{1, "\xc9\xcd\x1b"}}, 1, 2), Charset::Ascii, "+-?\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        AppendPlainScreen(c.screen, c.charset, out);
        EXPECT_EQ(out, std::string(EraseAndHome) + c.text);
    }
}

}  // namespace
}  // namespace videoklub
