// What the terminal can show, worked out from the environment the program was started in:
// whether it speaks UTF-8 or only plain ASCII, whether it has 16 foreground colours or only 8
// with bold for the bright ones, and which cursor moves, erases, scrolls and repeats its
// terminfo entry promises. A pure function of the values passed in.
#pragma once

#include <string_view>

#include "terminal/terminfo_entry.h"

namespace videoklub {

enum class Charset { Utf8, Ascii };
enum class ColourDepth { Sixteen, EightWithBold };

// The drawing sequences the renderer may send beyond the absolute cursor position and the
// colours, which every terminal it draws on has. Each is set only when the terminfo entry
// holds the sequence in exactly the form the renderer sends it.
struct DrawingAbilities {
    bool carriageReturn = false;   // cr: CR
    bool lineFeed = false;         // cud1: LF (used only where the cursor ends in column 1)
    bool backspace = false;        // cub1: BS
    bool cursorForward = false;    // cuf: ESC [ n C
    bool cursorBackward = false;   // cub: ESC [ n D
    bool cursorUp = false;         // cuu: ESC [ n A
    bool cursorDown = false;       // cud: ESC [ n B
    bool columnAddress = false;    // hpa: ESC [ n G
    bool rowAddress = false;       // vpa: ESC [ n d
    bool eraseLine = false;        // el: ESC [ K
    bool eraseBelow = false;       // ed: ESC [ J
    bool eraseCharacters = false;  // ech: ESC [ n X
    // bce: erases and scrolls blank in the current background, not the terminal's own.
    bool backgroundColourErase = false;
    bool repeatCharacter = false;  // rep: a glyph, then ESC [ n b
    bool scrollRegion = false;     // csr: ESC [ top ; bottom r
    bool scrollUp = false;         // indn: ESC [ n S
    bool scrollDown = false;       // rin: ESC [ n T
    bool insertLines = false;      // il: ESC [ n L
    bool deleteLines = false;      // dl: ESC [ n M
    bool index = false;            // ind: LF on the scroll region's bottom row
    bool reverseIndex = false;     // ri: ESC M on the scroll region's top row
    bool operator==(const DrawingAbilities&) const = default;
};

// What the program always knew of every terminal, used when TERM names no terminfo entry:
// carriage return and the relative move forward besides the absolute position.
inline constexpr DrawingAbilities BasicDrawing{.carriageReturn = true, .cursorForward = true};

struct TerminalAbilities {
    Charset charset = Charset::Utf8;
    ColourDepth colours = ColourDepth::Sixteen;
    DrawingAbilities drawing = BasicDrawing;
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
    // The terminfo entry TERM names; null when there is none.
    const TerminfoEntry* terminfo = nullptr;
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

// The sequences of the entry that the renderer may send (see DrawingAbilities).
DrawingAbilities DrawingAbilitiesOf(const TerminfoEntry& entry);

// Character set and colours as above; the drawing sequences from the terminfo entry, or
// BasicDrawing without one.
TerminalAbilities DetectAbilities(const TerminalEnvironment& environment);

}  // namespace videoklub
