// Every control byte and escape sequence the program sends to the terminal, each named once:
// the fixed ones as their bytes, those that take numbers by the final byte that tells them
// apart, and beside each the form a terminfo entry writes it in, which the abilities
// detection looks for before the renderer may send it. Only the cursor position and the
// colours (colour_map.h builds them) need no promise: every terminal drawn on has them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace videoklub {

// The two bytes that open every control sequence.
inline constexpr std::string_view ControlSequenceIntroducer = "\x1b[";

inline constexpr std::string_view CarriageReturn = "\r";  // to column 1 of the same row
// Down one row, on the scroll region's bottom a scroll.
inline constexpr std::string_view LineFeed = "\n";
inline constexpr std::string_view Backspace = "\b";        // back one column
inline constexpr std::string_view TerminalBell = "\a";     // BEL: a key was not taken
inline constexpr std::string_view ReverseIndex = "\x1bM";  // RI: up one row, on the top a scroll

inline constexpr std::string_view HideCursor = "\x1b[?25l";     // DECTCEM off
inline constexpr std::string_view ShowCursor = "\x1b[?25h";     // DECTCEM on
inline constexpr std::string_view AutoWrapOff = "\x1b[?7l";     // DECAWM off
inline constexpr std::string_view AutoWrapOn = "\x1b[?7h";      // DECAWM on
inline constexpr std::string_view ResetColours = "\x1b[0m";     // SGR 0
inline constexpr std::string_view EraseDisplay = "\x1b[2J";     // ED 2: the whole display
inline constexpr std::string_view EraseBelow = "\x1b[J";        // ED 0: to the end of the screen
inline constexpr std::string_view EraseToEndOfLine = "\x1b[K";  // EL 0
inline constexpr std::string_view CursorHome = "\x1b[H";        // CUP to the top-left
// DECSTBM over the whole screen; the cursor goes home.
inline constexpr std::string_view ResetScrollRegion = "\x1b[r";

// A sequence that takes numbers: ESC [ n final (n left out when 1, its default), or with two
// numbers ESC [ a ; b final.
struct NumberedSequence {
    char final;
    std::string_view terminfo;  // how a terminfo entry writes it
};

inline constexpr NumberedSequence CursorUp{'A', "\x1b[%p1%dA"};         // CUU
inline constexpr NumberedSequence CursorDown{'B', "\x1b[%p1%dB"};       // CUD
inline constexpr NumberedSequence CursorForward{'C', "\x1b[%p1%dC"};    // CUF
inline constexpr NumberedSequence CursorBackward{'D', "\x1b[%p1%dD"};   // CUB
inline constexpr NumberedSequence ColumnAddress{'G', "\x1b[%i%p1%dG"};  // CHA / HPA: to column n
inline constexpr NumberedSequence RowAddress{'d', "\x1b[%i%p1%dd"};     // VPA: to row n
inline constexpr NumberedSequence InsertLines{'L', "\x1b[%p1%dL"};      // IL
inline constexpr NumberedSequence DeleteLines{'M', "\x1b[%p1%dM"};      // DL
inline constexpr NumberedSequence ScrollUp{'S', "\x1b[%p1%dS"};         // SU
inline constexpr NumberedSequence ScrollDown{'T', "\x1b[%p1%dT"};       // SD
inline constexpr NumberedSequence EraseCharacters{'X', "\x1b[%p1%dX"};  // ECH
// REP: the glyph before, n more times (terminfo counts the glyph itself as well).
inline constexpr NumberedSequence RepeatGlyph{'b', "%p1%c\x1b[%p2%{1}%-%db"};
// DECSTBM: ESC [ top ; bottom r; the cursor goes home.
inline constexpr NumberedSequence ScrollRegion{'r', "\x1b[%i%p1%d;%p2%dr"};
// CUP: ESC [ row ; column H, the parts that are 1 left out. Every terminal drawn on has it:
// no entry is asked for it.
inline constexpr NumberedSequence CursorPosition{'H', {}};
// SGR: ESC [ parameter ; ... m.
inline constexpr char SelectGraphicRenditionFinal = 'm';

// Sequences sent one after the other, as one text.
template <const std::string_view&... Parts>
struct JoinedSequences {
    static constexpr std::array<char, (Parts.size() + ...)> bytes = [] {
        std::array<char, (Parts.size() + ...)> joined{};
        std::size_t at = 0;
        ((std::copy(Parts.begin(), Parts.end(), joined.begin() + at), at += Parts.size()), ...);
        return joined;
    }();
    static constexpr std::string_view value{bytes.data(), bytes.size()};
};

// What gives the terminal back its usual modes: colours reset, auto-wrap on, cursor shown.
inline constexpr std::string_view RestoreModes =
    JoinedSequences<ResetColours, AutoWrapOn, ShowCursor>::value;
// An empty display with the cursor at the top-left.
inline constexpr std::string_view EraseAndHome = JoinedSequences<EraseDisplay, CursorHome>::value;

constexpr int DecimalDigits(int value) {
    return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
}

// The bytes of ESC [ n final, n left out when 1.
constexpr int NumberedLength(int count) {
    return 3 + (count != 1 ? DecimalDigits(count) : 0);
}

// The bytes of the cursor position sequence for the cell.
constexpr int CursorPositionLength(int column, int row) {
    int length = 3;
    if (row != 1 || column != 1) {
        length += DecimalDigits(row);
    }
    if (column != 1) {
        length += 1 + DecimalDigits(column);
    }
    return length;
}

}  // namespace videoklub
