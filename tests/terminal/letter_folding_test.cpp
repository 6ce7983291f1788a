// What the operator types against what the line keeps, through the real key decoder and the
// console's line editor: letters the code page lacks as plain Latin letters, code-page letters
// as their bytes, typographic punctuation and spaces as plain ASCII marks, characters with no
// form refused with the bell.
#include "terminal/letter_folding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "support/scripted_terminal.h"
#include "terminal/eight_bit_charset.h"
#include "terminal/glyph_table.h"
#include "terminal/key_decoder.h"
#include "terminal/punctuation_folding.h"

namespace videoklub {
namespace {

// The capacity of a member's name, the shortest answer that takes names.
constexpr std::size_t NameCapacity = 20;

struct Typed {
    std::string_view text;  // as typed, in UTF-8
    std::string stored;     // the bytes the answer keeps (code page 437)
    int bells;
};

const std::vector<Typed>& TypedRows() {
    static const std::vector<Typed> rows = {
        {"Đorđe Čačak", "Djordje Cacak", 0},
        {"ĐORĐE ČAČAK", "DJORDJE CACAK", 0},
        {"ŠĆEPAN Žika", "SCEPAN Zika", 0},
        {"ЖИКА Жика", "ZIKA Zika", 0},
        {"čćšžđ ČĆŠŽĐ", "ccszdj CCSZDJ", 0},
        {"Đ Љ", "Dj Lj", 0},
        {"Ђорђе Јовић", "Djordje Jovic", 0},
        {"Љиља Њего Џон", "Ljilja Njego Dzon", 0},
        {"ЉУБА ЊЕГОШ ЏАК", "LJUBA NJEGOS DZAK", 0},
        {"абвгдђежзијклљ", "abvgddjezzijkllj", 0},
        {"мнњопрстћуфхцчџш", "mnnjoprstcufhccdzs", 0},
        {"René Ñuñez",
         "Ren\x82 \xa5u\xa4"
         "ez",
         0},
        {"Łódź",
         "L\xa2"
         "dz",
         0},
        {"őłřş", "olrs", 0},
        {"日本", "", 2},
        {"a😀b", "ab", 1},
        {"a€b", "ab", 1},
        // No room in the 20 characters for both letters of "dj": neither is taken.
        {"Abcdefghijklmnopqrsđ", "Abcdefghijklmnopqrs", 1},
        {"Abcdefghijklmnopqrč", "Abcdefghijklmnopqrc", 0},
        {"Abcdefghijklmnopqđ", "Abcdefghijklmnopqdj", 0},
        // Typographic punctuation and spaces, as a word processor or a phone writes them.
        {"O’Brien „Mile“ – …", "O'Brien \"Mile\" - ...", 0},
        {"‘a’ ‚b‛ ′c″", "'a' 'b' 'c\"", 0},
        {"“d” ‟e” ʼf", "\"d\" \"e\" 'f", 0},
        {"1‐2‑3‒4–5—6―7−8", "1-2-3-4-5-6-7-8", 0},
        {"Mile Kitic", "Mile Kitic", 0},  // a no-break space
        {"a b c d　e", "a b c d e", 0},   // en, em, thin, ideographic spaces
        {"a b‹c›d", "a b<c>d", 0},        // a narrow no-break space, angle quotes
        {"2×3 ©®™", "2x3 (C)(R)TM", 0},
        {"ＡＢＣ１２３！", "ABC123!", 0},  // the full-width forms of an input method
        // Marks the code page holds stay as they are.
        {"«a» 5° ½",
         "\xae"
         "a\xaf 5\xf8 \xab",
         0},
        // An ellipsis that does not fit whole is not taken, as a letter written as two.
        {"Abcdefghijklmnopqr…", "Abcdefghijklmnopqr", 1},
        {"Abcdefghijklmnopq…", "Abcdefghijklmnopq...", 0},
    };
    return rows;
}

struct Outcome {
    std::string stored;
    std::string shown;  // the answer's cells on the screen
    int bells = 0;
};

Outcome TypeIntoALine(const std::vector<Key>& keys) {
    test::ScriptedTerminal terminal;
    terminal.TypeKeys(keys);
    Console console(terminal);
    constexpr std::uint8_t AnswerColumn = 5;
    constexpr std::uint8_t AnswerRow = 3;
    console.MoveCursor(AnswerColumn, AnswerRow);
    const BoundedString<NameCapacity> answer = console.ReadLine<NameCapacity>();
    Outcome outcome;
    outcome.stored = std::string(answer.View());
    outcome.shown = test::TextAt(console.Screen(), AnswerColumn, AnswerRow,
                                 static_cast<int>(outcome.stored.size()));
    outcome.bells = terminal.bells;
    return outcome;
}

void ExpectStored(const KeyDecoder& prototype, const std::string& bytes, const Typed& row) {
    KeyDecoder decoder = prototype;
    std::vector<Key> keys;
    decoder.Feed(bytes + "\r", keys);
    const Outcome outcome = TypeIntoALine(keys);
    EXPECT_EQ(outcome.stored, row.stored);
    EXPECT_EQ(outcome.shown, row.stored) << "the line shows what it keeps";
    EXPECT_EQ(outcome.bells, row.bells);
}

TEST(LetterFoldingTest, TypedTextAgainstTheStoredBytesOnAUtf8Terminal) {
    for (const Typed& row : TypedRows()) {
        SCOPED_TRACE(std::string(row.text));
        ExpectStored(KeyDecoder(InputEncoding::Utf8), std::string(row.text), row);
    }
}

// The text in the 8-bit set, when the set holds every character of it.
std::optional<std::string> Encoded(std::string_view utf8, const char* codeset) {
    const iconv_t convert = ::iconv_open(codeset, "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string in(utf8);
    std::string out(in.size() * 4 + 4, '\0');
    char* inAt = in.data();
    std::size_t inLeft = in.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(convert, &inAt, &inLeft, &outAt, &outLeft);
    ::iconv_close(convert);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

// A terminal in a locale whose 8-bit set carries the letters gives the same answers.
TEST(LetterFoldingTest, TheSameTableInEightBitLocales) {
    const char* const codesets[] = {"ISO-8859-2", "CP1250", "ISO-8859-5",
                                    "CP1251",     "KOI8-R", "ISO-8859-1"};
    int rowsRun = 0;
    for (const Typed& row : TypedRows()) {
        for (const char* codeset : codesets) {
            const std::optional<std::string> bytes = Encoded(row.text, codeset);
            if (!bytes || *bytes == row.text) {
                continue;  // the set lacks a character, or the row is plain ASCII
            }
            SCOPED_TRACE(std::string(row.text) + " in " + codeset);
            ExpectStored(KeyDecoder(InputEncoding::EightBit, UpperHalfOf(codeset)), *bytes, row);
            ++rowsRun;
        }
    }
    // The Serbian rows in both scripts ran in at least two sets each.
    EXPECT_GE(rowsRun, 16);
}

TEST(LetterFoldingTest, TheLocaleNamesItsCharacterSet) {
    EXPECT_EQ(CodesetOfLocale("sr_RS.ISO-8859-2@latin"), "ISO-8859-2");
    EXPECT_EQ(CodesetOfLocale("sr_RS.ISO-8859-5"), "ISO-8859-5");
    EXPECT_EQ(CodesetOfLocale("hr_HR.CP1250"), "CP1250");
    // A set the library does not know, or none at all: every high byte is refused.
    EXPECT_EQ(UpperHalfOf("NO-SUCH-SET"), UpperHalf{});
    EXPECT_EQ(UpperHalfOf(""), UpperHalf{});
    // A multi-byte set has no character in a single high byte.
    EXPECT_EQ(UpperHalfOf("UTF-8"), UpperHalf{});
}

// Every answer the table gives is one or two plain letters, never a control byte.
TEST(LetterFoldingTest, EveryFoldIsPlainLetters) {
    for (char32_t character = 0x80; character < 0x20000; ++character) {
        const std::string_view letters = PlainLatinLetters(character);
        ASSERT_LE(letters.size(), 2u);
        for (const char c : letters) {
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                << std::hex << static_cast<unsigned>(character);
        }
    }
    EXPECT_EQ(PlainLatinLetters(U'Đ'), "Dj");
    EXPECT_EQ(PlainLatinLetters(U'ћ'), "c");
    EXPECT_EQ(PlainLatinLetters(U'本'), "");
}

// Every mark the table gives is one to three printable ASCII characters, and only the no-break
// space is also a character of the code page: every other mark comes here only because the
// code page lacks it.
TEST(LetterFoldingTest, EveryPunctuationFoldIsPlainAsciiForACharacterTheCodePageLacks) {
    for (char32_t character = 0x80; character < 0x20000; ++character) {
        const std::string_view marks = PlainPunctuation(character);
        if (marks.empty()) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << std::hex << static_cast<unsigned>(character));
        ASSERT_LE(marks.size(), 3u);
        for (const char c : marks) {
            EXPECT_TRUE(c >= ' ' && c <= '~');
        }
        EXPECT_EQ(UnicodeToCp437(character).has_value(), character == 0xA0);
        EXPECT_TRUE(PlainLatinLetters(character).empty());
    }
    EXPECT_EQ(PlainPunctuation(U'…'), "...");
    EXPECT_EQ(PlainPunctuation(U'～'), "~");
    // The euro sign has no plain form, and the guillemets are the code page's own.
    EXPECT_EQ(PlainPunctuation(U'€'), "");
    EXPECT_EQ(PlainPunctuation(U'«'), "");
}

}  // namespace
}  // namespace videoklub
