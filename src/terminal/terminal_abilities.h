// What the terminal can show, worked out from the environment the program was started in:
// whether it speaks UTF-8 or only plain ASCII, and whether it has 16 foreground colours or
// only 8 with bold for the bright ones. A pure function of the values passed in.
#pragma once

#include <string_view>

namespace videoklub {

enum class Charset { Utf8, Ascii };
enum class ColourDepth { Sixteen, EightWithBold };

struct TerminalAbilities {
    Charset charset = Charset::Utf8;
    ColourDepth colours = ColourDepth::Sixteen;
    bool operator==(const TerminalAbilities&) const = default;
};

// The environment variable that forces the character set: "utf8" (or "utf-8") or "ascii",
// in any case. Any other value is ignored.
inline constexpr std::string_view CharsetOverrideVariable = "VIDEOKLUB_CHARSET";

// The environment values the detection looks at; an unset variable is an empty view.
struct TerminalEnvironment {
    std::string_view lcAll;
    std::string_view lcCtype;
    std::string_view lang;
    std::string_view term;
    std::string_view colorTerm;
    std::string_view charsetOverride;  // VIDEOKLUB_CHARSET
};

// The character set: the override when it names one; else the locale in force (LC_ALL, then
// LC_CTYPE, then LANG, the first that is set). A locale that names UTF-8 gives UTF-8, and so
// does no locale at all (C, POSIX or unset), since nearly every terminal speaks it; a locale
// naming another character set, or a language without one (whose C library default is an
// 8-bit set), gives ASCII.
Charset DetectCharset(const TerminalEnvironment& environment);

// Sixteen colours for every terminal but the few known to have eight (the Linux and BSD
// consoles, plain VT terminals, "dumb", no TERM at all), which get bold for the bright ones.
// COLORTERM set means sixteen or more.
ColourDepth DetectColourDepth(const TerminalEnvironment& environment);

TerminalAbilities DetectAbilities(const TerminalEnvironment& environment);

}  // namespace videoklub
