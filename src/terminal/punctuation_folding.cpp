// The table of plain ASCII marks: the typographic punctuation of word processors and phone
// keyboards, the Unicode spaces, and the few other marks of a keyboard layout that have a plain
// form; the full-width forms by their fixed distance from ASCII.
#include "terminal/punctuation_folding.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace videoklub {
namespace {

struct PlainMarks {
    char32_t character;
    const char* marks;
};

// Sorted by character.
constexpr PlainMarks Table[] = {
    {0x00A0, " "},    // no-break space
    {0x00A6, "|"},    // broken bar
    {0x00A9, "(C)"},  // copyright sign
    {0x00AE, "(R)"},  // registered sign
    {0x00B4, "'"},    // acute accent, the apostrophe of many keyboards
    {0x00D7, "x"},    // multiplication sign
    {0x02B9, "'"},    // modifier letter prime
    {0x02BA, "\""},   // modifier letter double prime
    {0x02BC, "'"},    // modifier letter apostrophe
    {0x02C6, "^"},    // modifier letter circumflex
    {0x02DC, "~"},    // small tilde
    {0x02DD, "\""},   // double acute accent
    {0x1680, " "},    // ogham space mark
    {0x2000, " "},    // en quad
    {0x2001, " "},    // em quad
    {0x2002, " "},    // en space
    {0x2003, " "},    // em space
    {0x2004, " "},    // three-per-em space
    {0x2005, " "},    // four-per-em space
    {0x2006, " "},    // six-per-em space
    {0x2007, " "},    // figure space
    {0x2008, " "},    // punctuation space
    {0x2009, " "},    // thin space
    {0x200A, " "},    // hair space
    {0x2010, "-"},    // hyphen
    {0x2011, "-"},    // non-breaking hyphen
    {0x2012, "-"},    // figure dash
    {0x2013, "-"},    // en dash
    {0x2014, "-"},    // em dash
    {0x2015, "-"},    // horizontal bar
    {0x2018, "'"},    // left single quotation mark
    {0x2019, "'"},    // right single quotation mark, the apostrophe of word processors
    {0x201A, "'"},    // single low-9 quotation mark
    {0x201B, "'"},    // single high-reversed-9 quotation mark
    {0x201C, "\""},   // left double quotation mark
    {0x201D, "\""},   // right double quotation mark
    {0x201E, "\""},   // double low-9 quotation mark, the Serbian opening quote
    {0x201F, "\""},   // double high-reversed-9 quotation mark
    {0x2024, "."},    // one dot leader
    {0x2025, ".."},   // two dot leader
    {0x2026, "..."},  // horizontal ellipsis
    {0x202F, " "},    // narrow no-break space
    {0x2032, "'"},    // prime
    {0x2033, "\""},   // double prime
    {0x2039, "<"},    // single left-pointing angle quotation mark
    {0x203A, ">"},    // single right-pointing angle quotation mark
    {0x2043, "-"},    // hyphen bullet
    {0x2044, "/"},    // fraction slash
    {0x205F, " "},    // medium mathematical space
    {0x2122, "TM"},   // trade mark sign
    {0x2212, "-"},    // minus sign
    {0x2215, "/"},    // division slash
    {0x3000, " "},    // ideographic space
    {0xFE58, "-"},    // small em dash
    {0xFE63, "-"},    // small hyphen-minus
};

constexpr bool IsSorted() {
    for (std::size_t i = 1; i < std::size(Table); ++i) {
        if (Table[i - 1].character >= Table[i].character) {
            return false;
        }
    }
    return true;
}
static_assert(IsSorted(), "the table is searched by halves");

// The full-width forms U+FF01 to U+FF5E are ASCII ! to ~, in order.
constexpr char32_t FirstFullWidth = 0xFF01;
constexpr char32_t LastFullWidth = 0xFF5E;

// The ASCII characters ! to ~, for the full-width forms to point into.
constexpr auto AsciiMarks = [] {
    std::array<char, LastFullWidth - FirstFullWidth + 1> ascii{};
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        ascii[i] = static_cast<char>('!' + i);
    }
    return ascii;
}();

}  // namespace

std::string_view PlainPunctuation(char32_t character) {
    if (character >= FirstFullWidth && character <= LastFullWidth) {
        return std::string_view(&AsciiMarks[character - FirstFullWidth], 1);
    }
    const auto found =
        std::lower_bound(std::begin(Table), std::end(Table), character,
                         [](const PlainMarks& entry, char32_t c) { return entry.character < c; });
    if (found == std::end(Table) || found->character != character) {
        return {};
    }
    return found->marks;
}

}  // namespace videoklub
