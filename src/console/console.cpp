#include "console/console.h"

#include <string>
#include <string_view>

#include "base/stops.h"
#include "console/keys.h"

namespace videoklub {

namespace {

constexpr char Blank = ' ';
constexpr char LineFeed = 10;
constexpr unsigned char FirstPrintable = 32;

constexpr bool IsPrintable(char character) {
    return static_cast<unsigned char>(character) >= FirstPrintable;
}

}  // namespace

Console::Console(Terminal& terminal)
    : terminal_(terminal),
      // The colours at start-up are those of the cell under the cursor, without blinking.
      attribute_(static_cast<std::uint8_t>(screen_.At(1, 1).attribute & 0x7F)) {}

// A window that does not fit the screen is ignored as a whole, and the cursor then stays too. A
// valid one moves the cursor to its top left cell but clears nothing.
void Console::SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                        std::uint8_t bottom) {
    const bool valid = 1 <= left && left <= right && right <= ScreenColumns && 1 <= top &&
                       top <= bottom && bottom <= ScreenRows;
    if (!valid) {
        return;
    }
    window_ = {left, top, right, bottom};
    column_ = 1;
    row_ = 1;
}

// Keeps the background bits and replaces the rest: from 0x1F, colour 4 gives 0x14, and colour 20,
// which is 4 with blinking, gives 0x94.
void Console::SetTextColor(std::uint8_t colour) {
    const bool blink = colour >= 16;
    attribute_ =
        static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | (blink ? 0x80 : 0));
}

// Only the low three bits of the colour count, so 9 acts as 1; text colour and blink bit stay.
void Console::SetBackground(std::uint8_t colour) {
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::ClearWindow() {
    CheckBreak();
    for (int row = window_.top; row <= window_.bottom; ++row) {
        BlankRow(row);
    }
    column_ = 1;
    row_ = 1;
}

// A position outside the window is ignored, which keeps the cursor on a cell that PutCharacter may
// write.
void Console::MoveCursor(std::uint8_t column, std::uint8_t row) {
    if (column >= 1 && column <= WindowWidth() && row >= 1 && row <= WindowHeight()) {
        column_ = column;
        row_ = row;
    }
}

std::uint8_t Console::CursorColumn() const {
    return static_cast<std::uint8_t>(column_);
}

std::uint8_t Console::CursorRow() const {
    return static_cast<std::uint8_t>(row_);
}

void Console::WriteText(std::string_view text) {
    CheckBreak();
    for (const char character : text) {
        PutCharacter(character);
    }
}

// A text as long as the width or longer gets no blanks and is written uncut; "42" in width 5 gets
// three.
void Console::WriteRightAligned(std::string_view text, std::int16_t width) {
    CheckBreak();
    const auto length = static_cast<int>(text.size());
    for (int blanks = width - length; blanks > 0; --blanks) {
        PutCharacter(Blank);
    }
    WriteText(text);
}

void Console::WriteInteger(std::int16_t value) {
    WriteText(std::to_string(value));
}

void Console::WriteChar(char character) {
    CheckBreak();
    PutCharacter(character);
}

void Console::EndLine() {
    CheckBreak();
    column_ = 1;
    NextRow();
}

char Console::ReadKey() {
    if (pendingScanCode_) {
        const std::uint8_t scanCode = *pendingScanCode_;
        pendingScanCode_.reset();
        return static_cast<char>(scanCode);
    }
    const Key key = NextKey();
    if (key.refused) {
        // A character with no form to keep is one key all the same, without a character of
        // its own: the menus ignore it in silence, and a pause ends with it.
        pendingScanCode_ = ScanCode::NoCode;
        return 0;
    }
    if (key.character == 0) {
        pendingScanCode_ = key.scanCode;
    }
    return static_cast<char>(key.character);
}

char Console::ReadFirstChar() {
    const TypedLine line = EditLine(MaxLineLength);
    return line.View().empty() ? EnterKey : line.View().front();
}

void Console::DelayMs(std::uint16_t milliseconds) {
    CheckBreak();
    if (milliseconds == 0) {
        return;
    }
    // A delay holds the screen for the operator to read (a message for fifty seconds), so it
    // is drawn even when keys are typed ahead; they stay for the reads after the delay.
    terminal_.Show(Screen());
    terminal_.Wait(milliseconds);
    // A break that came during the wait takes effect here and not at some later write.
    CheckBreak();
}

CalendarDate Console::TodayDate() {
    return terminal_.Today();
}

// The image's cursor is brought up to date only here, from window to screen coordinates, so the
// terminal must be given Screen() and not the bare image.
const ScreenImage& Console::Screen() const {
    screen_.cursorColumn = window_.left + column_ - 1;
    screen_.cursorRow = window_.top + row_ - 1;
    return screen_;
}

// The line editor. The buffer keeps what earlier lines left in it: Ctrl-D and Ctrl-F bring back
// the characters that still stand behind the current position, up to the previous line's end.
TypedLine Console::EditLine(std::size_t capacity) {
    // A scan code an earlier read left behind is no character of this line.
    pendingScanCode_.reset();
    std::size_t length = 0;
    // Where the small second letter of a capital written as two ("Dj") stands while it is the
    // line's last character: a capital typed next makes it a capital too ("DJORDJE").
    constexpr std::size_t Nowhere = LineBufferSize;
    std::size_t smallSecondAt = Nowhere;
    const auto lastCell = [&]() -> Cell& {
        int column = column_;
        int row = row_;
        if (column > 1) {
            --column;
        } else if (row > 1) {
            --row;
            column = WindowWidth();
        }
        return screen_.At(window_.left + column - 1, window_.top + row - 1);
    };
    const auto eraseLast = [&] {
        --length;
        if (column_ > 1) {
            --column_;
        } else if (row_ > 1) {
            // The character was wrapped onto this row: it stands in the previous row's last cell.
            --row_;
            column_ = WindowWidth();
        }
        screen_.At(window_.left + column_ - 1, window_.top + row_ - 1) = {Blank, attribute_};
    };
    // A character typed, not brought back, stands alone: it also parts the character before
    // it from the one it replaces.
    const auto append = [&](char character) {
        if (length > 0) {
            joinedToNext_[length - 1] = false;
        }
        joinedToNext_[length] = false;
        lineBuffer_[length++] = character;
        PutCharacter(character);
    };
    const auto recall = [&] {
        PutCharacter(lineBuffer_[length]);
        ++length;
    };
    const auto canRecall = [&] {
        return length < MaxLineLength && IsPrintable(lineBuffer_[length]);
    };
    const auto isCapital = [](char character) { return character >= 'A' && character <= 'Z'; };
    const auto isSmall = [](char character) { return character >= 'a' && character <= 'z'; };
    // Whether `count` more characters may be taken: never beyond the line, and the characters
    // of one key (a letter written as two) only whole within the answer's capacity.
    const auto fits = [&](std::size_t count) {
        if (length + count > MaxLineLength) {
            return false;
        }
        return count == 1 || length >= capacity || length + count <= capacity;
    };

    for (;;) {
        const Key key = NextKey();
        if (key.refused) {
            // A character the program has no form for is not taken; the bell tells the operator
            // that the answer goes on without it.
            terminal_.Bell();
            continue;
        }
        if (key.character == 0) {
            continue;  // a key without a character of its own, scan code and all
        }
        const char character = static_cast<char>(key.character);
        const bool afterSmallSecond = smallSecondAt != Nowhere && smallSecondAt + 1 == length;
        smallSecondAt = Nowhere;
        switch (character) {
            case EnterKey: {
                const TypedLine line(std::string_view(lineBuffer_.data(), length), joinedToNext_);
                lineBuffer_[length] = EnterKey;
                lineBuffer_[length + 1] = LineFeed;
                joinedToNext_[length] = joinedToNext_[length + 1] = false;
                EndLine();
                return line;
            }
            case BackspaceKey:
            case CtrlS:
                if (length > 0) {
                    eraseLast();
                }
                break;
            case EscapeKey:
            case CtrlA:
                while (length > 0) {
                    eraseLast();
                }
                break;
            case CtrlD:
                if (canRecall()) {
                    recall();
                }
                break;
            case CtrlF:
                while (canRecall()) {
                    recall();
                }
                break;
            default: {
                if (!IsPrintable(character)) {
                    break;
                }
                const char second = static_cast<char>(key.nextCharacter);
                const char third = static_cast<char>(key.thirdCharacter);
                if (!fits(second == 0 ? 1 : third == 0 ? 2 : 3)) {
                    terminal_.Bell();
                    break;
                }
                if (afterSmallSecond && isCapital(character)) {
                    // "ĐO" is "DJO", as "ĐORĐE" is "DJORDJE".
                    lineBuffer_[length - 1] = UpCaseChar(lineBuffer_[length - 1]);
                    lastCell().character = static_cast<std::uint8_t>(lineBuffer_[length - 1]);
                }
                const bool afterCapital = length > 0 && isCapital(lineBuffer_[length - 1]);
                append(character);
                if (second != 0) {
                    const bool capitalPair = isCapital(character) && isSmall(second) && third == 0;
                    append(capitalPair && afterCapital ? UpCaseChar(second) : second);
                    joinedToNext_[length - 2] = true;
                    if (capitalPair && !afterCapital) {
                        smallSecondAt = length - 1;
                    }
                }
                if (third != 0) {
                    append(third);
                    joinedToNext_[length - 2] = true;
                }
                break;
            }
        }
    }
}

// Any byte is stored as a cell, control characters included. The cursor wraps as soon as the last
// column is filled, so it never rests outside the window, and filling the bottom right cell
// scrolls at once.
void Console::PutCharacter(char character) {
    screen_.At(window_.left + column_ - 1, window_.top + row_ - 1) = {
        static_cast<std::uint8_t>(character), attribute_};
    if (++column_ > WindowWidth()) {
        column_ = 1;
        NextRow();
    }
}

void Console::NextRow() {
    if (row_ < WindowHeight()) {
        ++row_;
    } else {
        ScrollWindowUp();
    }
}

void Console::ScrollWindowUp() {
    // Rows are copied from the top down, so each is read before it is overwritten.
    for (int row = window_.top; row < window_.bottom; ++row) {
        for (int column = window_.left; column <= window_.right; ++column) {
            screen_.At(column, row) = screen_.At(column, row + 1);
        }
    }
    BlankRow(window_.bottom);
}

void Console::BlankRow(int screenRow) {
    for (int column = window_.left; column <= window_.right; ++column) {
        screen_.At(column, screenRow) = {Blank, attribute_};
    }
}

// After a break the keys typed ahead are discarded and the program stops. The operator's own
// break ends the screen with "^C"; one from outside (a SIGTERM, a hang-up) leaves the screen as
// it is, for it keeps the session's work where the operator's break throws it away.
void Console::CheckBreak() {
    if (breaksEnded_ || !terminal_.BreakPending()) {
        return;
    }
    pendingScanCode_.reset();
    if (terminal_.BreakFromOutside()) {
        OutsideBreakStop();
    }
    for (const char character : std::string_view("^C")) {
        PutCharacter(character);
    }
    column_ = 1;
    NextRow();
    BreakStop();
}

Key Console::NextKey() {
    CheckBreak();
    std::optional<Key> key = terminal_.PollKey();
    if (!key) {
        terminal_.Show(Screen());
        key = terminal_.WaitKey();
        CheckBreak();
        if (!key) {
            EndOfInputStop();
        }
    }
    return *key;
}

// Takes leading blanks, a sign and, after '$', hexadecimal digits. Success gives the value and 0;
// a fault gives 0 and the position counted from 1, so "12a" gives 3 and a text without digits
// gives one past its end.
ParsedInteger ParseInteger(std::string_view text) {
    constexpr std::int64_t DecimalDigitLimit = std::int64_t{1} << 28;
    constexpr std::int64_t HexDigitLimit = std::int64_t{1} << 28;
    constexpr std::int64_t SignedMax = 2147483647;
    const auto failAt = [](std::size_t index) {
        return ParsedInteger{0, static_cast<std::uint16_t>(index + 1)};
    };

    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool hexadecimal = i < text.size() && text[i] == '$';
    if (hexadecimal) {
        ++i;
    }
    if (i == text.size()) {
        return failAt(text.size());
    }

    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hexadecimal && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (hexadecimal && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        // The limit is tested before the digit is added, which keeps the 64-bit sum far from
        // overflow. "3000000000" fails here at its tenth digit, while "2500000000" gets through
        // and fails the range check below with position 11.
        if (digit < 0 || magnitude >= (hexadecimal ? HexDigitLimit : DecimalDigitLimit)) {
            return failAt(i);
        }
        magnitude = magnitude * (hexadecimal ? 16 : 10) + digit;
    }

    std::uint32_t bits = 0;
    if (hexadecimal) {
        bits = static_cast<std::uint32_t>(magnitude);
        if (negative) {
            bits = 0u - bits;
        }
    } else {
        if (magnitude > SignedMax + (negative ? 1 : 0)) {
            return failAt(text.size());
        }
        bits = static_cast<std::uint32_t>(negative ? -magnitude : magnitude);
    }
    // Only the low 16 bits are kept, without an error: 70000 gives 4464, 40000 gives -25536 and
    // "$FFFF" gives -1.
    return ParsedInteger{static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFF)), 0};
}

}  // namespace videoklub
