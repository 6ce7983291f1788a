#include "terminal/glyph_table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

namespace videoklub {
namespace {

std::string Bytes(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// The first character of UTF-8 text and how many bytes it took; 0 bytes when it is not
// well-formed UTF-8.
std::pair<char32_t, std::size_t> FirstCharacter(std::string_view text) {
    if (text.empty()) {
        return {0, 0};
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || text.size() < length) {
        return {0, 0};
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return {0, 0};
        }
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length};
}

// The control bytes show as the pictures the PC draws for them, byte 0 as a blank.
TEST(GlyphTableTest, ControlBytesShowAsTheirPictures) {
    struct Row {
        std::uint8_t byte;
        std::u8string_view glyph;
    };
    const Row rows[] = {
        {0, u8" "},  {1, u8"☺"},  {2, u8"☻"},  {3, u8"♥"},  {4, u8"♦"},   {5, u8"♣"},  {6, u8"♠"},
        {7, u8"•"},  {8, u8"◘"},  {9, u8"○"},  {10, u8"◙"}, {11, u8"♂"},  {12, u8"♀"}, {13, u8"♪"},
        {14, u8"♫"}, {15, u8"☼"}, {16, u8"►"}, {17, u8"◄"}, {18, u8"↕"},  {19, u8"‼"}, {20, u8"¶"},
        {21, u8"§"}, {22, u8"▬"}, {23, u8"↨"}, {24, u8"↑"}, {25, u8"↓"},  {26, u8"→"}, {27, u8"←"},
        {28, u8"∟"}, {29, u8"↔"}, {30, u8"▲"}, {31, u8"▼"}, {127, u8"⌂"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.byte));
        EXPECT_EQ(GlyphOf(row.byte, Charset::Utf8), Bytes(row.glyph));
        EXPECT_EQ(Cp437ToUnicode(row.byte), FirstCharacter(Bytes(row.glyph)).first);
        EXPECT_EQ(GlyphOf(row.byte, Charset::Ascii), row.byte == 0 ? " " : "?");
    }
}

// The frames' lines and corners, and what a terminal without UTF-8 shows instead.
TEST(GlyphTableTest, BoxCharactersInUtf8AndAscii) {
    struct Row {
        std::uint8_t byte;
        std::u8string_view utf8;
        std::string_view ascii;
    };
    const Row rows[] = {
        {0xC9, u8"╔", "+"},
        {0xCD, u8"═", "-"},
        {0xBB, u8"╗", "+"},
        {0xBA, u8"║", "|"},
        {0xC8, u8"╚", "+"},
        {0xBC, u8"╝", "+"},
        {0xCC, u8"╠", "+"},
        {0xB9, u8"╣", "+"},
        {0xCB, u8"╦", "+"},
        {0xCA, u8"╩", "+"},
        {0xCE, u8"╬", "+"},
        {0xDA, u8"┌", "+"},
        {0xC4, u8"─", "-"},
        {0xBF, u8"┐", "+"},
        {0xB3, u8"│", "|"},
        {0xC0, u8"└", "+"},
        {0xD9, u8"┘", "+"},
        {0xC3, u8"├", "+"},
        {0xB4, u8"┤", "+"},
        {0xC2, u8"┬", "+"},
        {0xC1, u8"┴", "+"},
        {0xC5, u8"┼", "+"},
        {0xD5, u8"╒", "+"},
        {0xB7, u8"╖", "+"},
        // Not box lines: shades, blocks, letters and signs get the placeholder.
        {0xB0, u8"░", "?"},
        {0xDB, u8"█", "?"},
        {0xDF, u8"▀", "?"},
        {0x82, u8"é", "?"},
        {0x9C, u8"£", "?"},
        {0xE1, u8"ß", "?"},
        {0xFE, u8"■", "?"},
        // Printable ASCII is itself; the no-break space is a blank.
        {'A', u8"A", "A"},
        {' ', u8" ", " "},
        {'~', u8"~", "~"},
        {0xFF, u8"\u00A0", " "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.byte));
        EXPECT_EQ(GlyphOf(row.byte, Charset::Utf8), Bytes(row.utf8));
        EXPECT_EQ(GlyphOf(row.byte, Charset::Ascii), row.ascii);
    }
}

// No byte of the screen can reach the terminal as a control character: every glyph is one
// printable character, in UTF-8 the one the table names, in ASCII a single byte.
TEST(GlyphTableTest, EveryByteBecomesOnePrintableCharacter) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        SCOPED_TRACE(value);
        for (const Charset charset : {Charset::Utf8, Charset::Ascii}) {
            const std::string_view glyph = GlyphOf(byte, charset);
            ASSERT_FALSE(glyph.empty());
            for (const char c : glyph) {
                const auto sent = static_cast<unsigned char>(c);
                EXPECT_TRUE(sent >= 32 && sent != 127) << "sends byte " << static_cast<int>(sent);
            }
        }
        const auto [code, length] = FirstCharacter(GlyphOf(byte, Charset::Utf8));
        EXPECT_EQ(length, GlyphOf(byte, Charset::Utf8).size());
        EXPECT_EQ(code, Cp437ToUnicode(byte));
        EXPECT_FALSE(code >= 0x80 && code <= 0x9F) << "a C1 control";
        EXPECT_EQ(GlyphOf(byte, Charset::Ascii).size(), 1u);
        EXPECT_LT(static_cast<unsigned char>(GlyphOf(byte, Charset::Ascii)[0]), 128);
    }
}

// Bytes 32-255 agree with the C library's own IBM437 table, an independent witness.
TEST(GlyphTableTest, AgreesWithTheSystemCodePage) {
    const iconv_t converter = iconv_open("UTF-8", "IBM437");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        GTEST_SKIP() << "the C library has no IBM437 converter";
    }
    for (int value = 32; value < 256; ++value) {
        if (value == 127) {
            continue;  // a control byte to the C library, the house to the PC
        }
        char in = static_cast<char>(value);
        char out[8] = {};
        char* inPointer = &in;
        char* outPointer = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft),
                  static_cast<std::size_t>(-1));
        const std::string expected(out, sizeof out - outLeft);
        SCOPED_TRACE(value);
        EXPECT_EQ(GlyphOf(static_cast<std::uint8_t>(value), Charset::Utf8), expected);
    }
    iconv_close(converter);
}

// Typed characters come back to the byte that shows them, but only above 127: a typed
// character must not turn into a control key or a plain letter it merely resembles.
TEST(GlyphTableTest, UnicodeGoesBackToTheHighBytesOnly) {
    for (int value = 128; value < 256; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(value))), value);
    }
    for (const char32_t unmapped : {U'A', U'☺', U'⌂', U'€', U'\u0080', U'😀', U'Ā'}) {
        SCOPED_TRACE(static_cast<int>(unmapped));
        EXPECT_EQ(UnicodeToCp437(unmapped), std::nullopt);
    }
}

}  // namespace
}  // namespace videoklub
