// Works out the terminal's character set and colours from the environment.
#include "terminal/terminal_abilities.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace videoklub {
namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// "UTF-8", "utf8", "Utf-8" all name the same set.
bool NamesUtf8(std::string_view text) {
    std::string squeezed;
    for (const char c : Lowered(text)) {
        if (c != '-' && c != '_') {
            squeezed.push_back(c);
        }
    }
    return squeezed.find("utf8") != std::string::npos;
}

}  // namespace

Charset DetectCharset(const TerminalEnvironment& environment) {
    const std::string forced = Lowered(environment.charsetOverride);
    if (forced == "utf8" || forced == "utf-8") {
        return Charset::Utf8;
    }
    if (forced == "ascii") {
        return Charset::Ascii;
    }
    std::string_view locale = environment.lcAll;
    if (locale.empty()) {
        locale = environment.lcCtype;
    }
    if (locale.empty()) {
        locale = environment.lang;
    }
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return Charset::Utf8;
    }
    return NamesUtf8(locale) ? Charset::Utf8 : Charset::Ascii;
}

ColourDepth DetectColourDepth(const TerminalEnvironment& environment) {
    if (!environment.colorTerm.empty()) {
        return ColourDepth::Sixteen;
    }
    const std::string term = Lowered(environment.term);
    // Terminals that show 30-37 with bold as the bright colours but may not know 90-97.
    constexpr std::array<std::string_view, 9> EightColourTerms = {
        "", "dumb", "linux", "cons25", "vt100", "vt102", "vt220", "ansi", "wsvt25"};
    const bool eight =
        std::find(EightColourTerms.begin(), EightColourTerms.end(), term) != EightColourTerms.end();
    return eight ? ColourDepth::EightWithBold : ColourDepth::Sixteen;
}

TerminalAbilities DetectAbilities(const TerminalEnvironment& environment) {
    return TerminalAbilities{DetectCharset(environment), DetectColourDepth(environment)};
}

}  // namespace videoklub
