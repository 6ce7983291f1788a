// The console: a model of the 80x25 text screen with its active window, cursor and colours,
// the keyboard with its typed-ahead keys and line editor, and the conversions that go with them.
// It never touches the operating system; it draws and reads through a Terminal.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bounded_string.h"
#include "base/upper_case.h"
#include "console/screen_image.h"
#include "console/terminal.h"
#include "console/typed_line.h"

namespace videoklub {

// The capacity of a line read as an answer: the widest text a BoundedString holds, so a read
// never cuts what the line editor returns. A record keeps of it only what its field holds.
inline constexpr std::size_t AnswerCapacity = 255;

struct ParsedInteger {
    std::int16_t value = 0;
    // 0 on success, else the 1-based position of the offending character.
    std::uint16_t errorPosition = 0;
    bool operator==(const ParsedInteger&) const = default;
};

class Console {
  public:
    explicit Console(Terminal& terminal);

    // Valid when 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25: the window becomes
    // active and the cursor goes to its top-left cell. Otherwise nothing changes.
    void SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
    // 0-15 set the foreground; 16 or more its low four bits and blinking.
    void SetTextColor(std::uint8_t colour);
    // The background becomes the low three bits; blinking is unchanged.
    void SetBackground(std::uint8_t colour);
    // Every cell of the window becomes a blank in the current colours; cursor to 1,1.
    void ClearWindow();
    // Moves the cursor (window coordinates) when the cell lies inside the window.
    void MoveCursor(std::uint8_t column, std::uint8_t row);
    std::uint8_t CursorColumn() const;
    std::uint8_t CursorRow() const;

    // Writes at the cursor in the current colours, wrapping after the window's last column and
    // scrolling the window up one row when the cursor would go below its bottom row.
    void WriteText(std::string_view text);
    template <std::size_t N>
    void WriteText(const BoundedString<N>& text) {
        WriteText(text.View());
    }
    // width - length blanks first when the width exceeds the text's length, then the text.
    void WriteRightAligned(std::string_view text, std::int16_t width);
    // Decimal digits, a leading "-" when negative, no blanks.
    void WriteInteger(std::int16_t value);
    void WriteChar(char character);
    // The cursor to column 1 of the next row, scrolling on the bottom row.
    void EndLine();

    // The next key, without echo: a typed-ahead key if there is one, else it waits. A key
    // without a character of its own gives 0 and then its scan code on the very next call; any
    // other read throws that scan code away. A character kept as two or three plain ones gives
    // the first. A character refused is a key without a character of its own, of scan code
    // ScanCode::NoCode, in silence: a menu ignores it, a pause ends with it.
    char ReadKey();
    // One line from the line editor, cut to N characters; the cursor ends at column 1 of the
    // row below the answer. A character kept as two or three plain ones (a letter written as
    // two) is taken only whole within the N characters, else the bell rings and none is taken.
    template <std::size_t N>
    BoundedString<N> ReadLine() {
        return ReadTypedLine<N>().template Kept<N>();
    }
    // The same line whole, with the keys it was typed in, for an answer that is checked as typed
    // or kept in a field of fewer than N characters: TypedLine::Kept never splits a key.
    template <std::size_t N>
    TypedLine ReadTypedLine() {
        return EditLine(N);
    }
    // The first character of a line from the line editor, or 13 for an empty line.
    char ReadFirstChar();

    // Shows the screen and waits that long; 0 returns at once. Keys pressed meanwhile wait for
    // the next read.
    void DelayMs(std::uint16_t milliseconds);
    // The system date.
    CalendarDate TodayDate();

    // The screen as it stands, the cursor included.
    const ScreenImage& Screen() const;

    // From here on a break no longer stops the program: the end of work has begun to save the
    // data files, and a save is seen through to the farewell line.
    void EndBreaks() { breaksEnded_ = true; }

  private:
    struct Window {
        int left = 1, top = 1, right = ScreenColumns, bottom = ScreenRows;
    };

    TypedLine EditLine(std::size_t capacity);
    // The next key, typed ahead or waited for.
    Key NextKey();
    void PutCharacter(char character);
    void NextRow();
    void ScrollWindowUp();
    void BlankRow(int screenRow);
    void CheckBreak();
    int WindowWidth() const { return window_.right - window_.left + 1; }
    int WindowHeight() const { return window_.bottom - window_.top + 1; }

    Terminal& terminal_;
    // The cursor fields are brought up to date when the image is handed out.
    mutable ScreenImage screen_;
    Window window_;
    // Relative to the window, 1-based.
    int column_ = 1;
    int row_ = 1;
    std::uint8_t attribute_;
    // The scan code behind the 0 ReadKey gave last, for the ReadKey right after it.
    std::optional<std::uint8_t> pendingScanCode_;
    // The keyboard line buffer, shared by all line reads; what stands behind the end of the
    // current line can be brought back with Ctrl-D and Ctrl-F.
    std::array<char, LineBufferSize> lineBuffer_{};
    // Beside each character of the buffer: whether it and the next came from one key.
    std::bitset<LineBufferSize> joinedToNext_;
    bool breaksEnded_ = false;
};

// Converts a text to a signed 16-bit number: leading blanks, an optional sign, "$" for
// hexadecimal; built in 32 bits and cut to the low 16.
ParsedInteger ParseInteger(std::string_view text);

}  // namespace videoklub
