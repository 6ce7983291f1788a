#include "console/console.h"

#include <string>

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

void Console::SetTextColor(std::uint8_t colour) {
    const bool blink = colour >= 16;
    attribute_ =
        static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | (blink ? 0x80 : 0));
}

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
    return static_cast<char>(NextKeyByte());
}

char Console::ReadFirstChar() {
    const std::string line = EditLine();
    return line.empty() ? EnterKey : line.front();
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
    CheckBreak();
}

CalendarDate Console::TodayDate() {
    return terminal_.Today();
}

const ScreenImage& Console::Screen() const {
    screen_.cursorColumn = window_.left + column_ - 1;
    screen_.cursorRow = window_.top + row_ - 1;
    return screen_;
}

// The line editor. The buffer keeps what earlier lines left in it: Ctrl-D and Ctrl-F bring back
// the characters that still stand behind the current position, up to the previous line's end.
std::string Console::EditLine() {
    std::size_t length = 0;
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
    const auto append = [&](char character) {
        lineBuffer_[length++] = character;
        PutCharacter(character);
    };
    const auto canRecall = [&] {
        return length < MaxLineLength && IsPrintable(lineBuffer_[length]);
    };

    for (;;) {
        const char key = static_cast<char>(NextKeyByte());
        if (key == 0) {
            NextKeyByte();  // the scan code of a key without a character of its own
            continue;
        }
        switch (key) {
            case EnterKey: {
                std::string line(lineBuffer_.data(), length);
                lineBuffer_[length] = EnterKey;
                lineBuffer_[length + 1] = LineFeed;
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
                    append(lineBuffer_[length]);
                }
                break;
            case CtrlF:
                while (canRecall()) {
                    append(lineBuffer_[length]);
                }
                break;
            default:
                if (IsPrintable(key) && length < MaxLineLength) {
                    append(key);
                }
                break;
        }
    }
}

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

// After a break the keys typed ahead are discarded, "^C" ends the screen and the program stops.
void Console::CheckBreak() {
    if (breaksEnded_ || !terminal_.BreakPending()) {
        return;
    }
    pendingBytes_.clear();
    for (const char character : std::string_view("^C")) {
        PutCharacter(character);
    }
    column_ = 1;
    NextRow();
    if (terminal_.BreakFromOutside()) {
        OutsideBreakStop();
    }
    BreakStop();
}

void Console::Queue(Key key) {
    pendingBytes_.push_back(key.character);
    if (key.character == 0) {
        pendingBytes_.push_back(key.scanCode);
    }
}

std::uint8_t Console::NextKeyByte() {
    CheckBreak();
    if (pendingBytes_.empty()) {
        if (const auto typedAhead = terminal_.PollKey()) {
            Queue(*typedAhead);
        } else {
            terminal_.Show(Screen());
            const auto key = terminal_.WaitKey();
            CheckBreak();
            if (!key) {
                EndOfInputStop();
            }
            Queue(*key);
        }
    }
    const std::uint8_t byte = pendingBytes_.front();
    pendingBytes_.pop_front();
    return byte;
}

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
    return ParsedInteger{static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFF)), 0};
}

}  // namespace videoklub
