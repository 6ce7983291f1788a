/*
 * Turns code-page-437 record bytes into UTF-8 and builds CSV rows. A record text is checked for a
 * formula start, converted glyph by glyph and then quoted, while a value already in UTF-8 goes
 * straight to the quoting. Rows join their fields unchanged, so quoting must come first.
 */
#include "shell/csv_text.h"

#include <cstdint>

#include "terminal/glyph_table.h"

namespace videoklub {
namespace {

constexpr std::string_view CsvLineEnd = "\r\n";
constexpr char FormulaGuard = '\'';

bool LooksLikeFormula(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

// A text with none of the four characters comes back unchanged; a"b becomes "a""b".
std::string Quoted(std::string text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace

std::string ScreenText(std::string_view cp437) {
    std::string text;
    text.reserve(cp437.size());
    for (const char c : cp437) {
        text += GlyphOf(static_cast<std::uint8_t>(c), Charset::Utf8);
    }
    return text;
}

std::string CsvTextField(std::string_view cp437) {
    // The raw bytes are tested, since ScreenText turns a tab or CR into a glyph that would no
    // longer match.
    std::string text = LooksLikeFormula(cp437) ? std::string(1, FormulaGuard) : std::string();
    text += ScreenText(cp437);
    return Quoted(std::move(text));
}

std::string CsvPlainField(std::string_view utf8) {
    return Quoted(std::string(utf8));
}

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            row += ',';
        }
        row += fields[i];
    }
    row += CsvLineEnd;
    return row;
}

std::string_view TrimmedLabel(std::string_view label) {
    const std::size_t first = label.find_first_not_of(" :");
    if (first == std::string_view::npos) {
        return {};
    }
    // Cannot fail once first is found: " Zanr: " gives first 1 and last 4, so 4 characters are
    // kept.
    const std::size_t last = label.find_last_not_of(" :");
    return label.substr(first, last - first + 1);
}

}  // namespace videoklub
