// The small terminal's byte interpreter.
#include "support/ansi_screen.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace videoklub::test {
namespace {

// The PC colour number of an ANSI colour: the blue and red bits trade places, both ways.
constexpr int PcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Makes terminal bytes readable in fault messages: escape becomes ESC and other bytes outside
// printable ASCII become hexadecimal, so a bell shows as \x7. The stream is set back to decimal
// after each one.
std::string Printable(std::string_view bytes) {
    std::ostringstream shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1B) {
            shown << "ESC";
        } else if (byte < 0x20 || byte >= 0x7F) {
            shown << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
        } else {
            shown << c;
        }
    }
    return shown.str();
}

// The numbers of a parameter list; an empty one stands for its default, given as -1.
std::vector<int> Numbers(std::string_view parameters) {
    std::vector<int> numbers;
    while (true) {
        // find gives npos when no semicolon is left; taking the smaller value turns that into the
        // end of the text.
        const std::size_t end = std::min(parameters.find(';'), parameters.size());
        const std::string_view part = parameters.substr(0, end);
        // The value stays -1 when the part is empty or does not begin with a number. So "5;;7"
        // gives 5, -1, 7, an empty list gives a single -1, and "1;" gives 1, -1.
        int value = -1;
        if (!part.empty()) {
            std::from_chars(part.data(), part.data() + part.size(), value);
        }
        numbers.push_back(value);
        if (end == parameters.size()) {
            return numbers;
        }
        parameters.remove_prefix(end + 1);
    }
}

// A missing number, an empty one and an explicit 0 all give the fallback, which is how terminals
// treat a count or position of 0.
int NumberOr(const std::vector<int>& numbers, std::size_t at, int fallback) {
    return at < numbers.size() && numbers[at] > 0 ? numbers[at] : fallback;
}

}  // namespace

// Cells lie row after row in one vector. The scroll region starts as the whole screen, with its
// bottom at the last row.
AnsiScreen::AnsiScreen(int columns, int rows, AnsiScreenOptions options)
    : columns_(columns),
      rows_(rows),
      options_(options),
      cells_(static_cast<std::size_t>(columns * rows)),
      bottom_(rows) {}

// Columns and rows count from 1. On a screen of 80 columns, column 3 of row 2 is cell 80 + 2 = 82.
// Nothing checks the range here, so callers must stay within the screen.
const ShownCell& AnsiScreen::At(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

ShownCell& AnsiScreen::CellAt(int column, int row) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

// Resets only the counters and leaves what is shown, so a test can see which cells the next output
// writes and how often.
void AnsiScreen::ClearWriteCounts() {
    for (ShownCell& cell : cells_) {
        cell.writes = 0;
    }
}

// Faults are collected and interpretation goes on, so one run can report several of them.
void AnsiScreen::Fault(std::string what) {
    faults_.push_back(std::move(what));
}

// What only a curses library sends: a fault when strict.
void AnsiScreen::Lenient(std::string_view what) {
    if (options_.strict) {
        Fault("sent what the program never sends: " + std::string(what));
    }
}

// One call is taken as one frame: the note of cursor movement starts afresh, and a sequence may
// not run over the end. The state is kept even then, so the next call would continue the sequence.
void AnsiScreen::Feed(std::string_view bytes) {
    movedThisFrame_ = false;
    for (const char byte : bytes) {
        Take(static_cast<std::uint8_t>(byte));
    }
    if (state_ != State::Ground) {
        Fault("frame ends inside a sequence: " + Printable(sequence_));
    }
}

void AnsiScreen::Take(std::uint8_t byte) {
    switch (state_) {
        case State::Ground:
            break;
        case State::Escape:
            // Back to the ground state first, because Escape may itself choose the next state;
            // setting it afterwards would undo that.
            state_ = State::Ground;
            Escape(byte);
            return;
        case State::Charset:
            // The byte naming the character set is swallowed, so it does not appear as text.
            state_ = State::Ground;
            Lenient("character set designation");
            return;
        case State::Csi:
            // Bytes 0x20 to 0x3F are collected as parameters, and one from 0x40 to 0x7E ends the
            // sequence and names its function. Any other byte breaks it off and is itself dropped.
            if (byte >= 0x20 && byte <= 0x3F) {
                sequence_.push_back(static_cast<char>(byte));
            } else if (byte >= 0x40 && byte <= 0x7E) {
                state_ = State::Ground;
                Control(sequence_, static_cast<char>(byte));
            } else {
                state_ = State::Ground;
                Fault("control sequence broken off: " + Printable(sequence_));
            }
            return;
        case State::Utf8:
            if ((byte & 0xC0) == 0x80) {
                // Each continuation byte adds six bits. For C3 A9 the start byte leaves 3, and (3
                // << 6) | 0x29 is 0xE9.
                codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
                if (--continuationBytesLeft_ == 0) {
                    state_ = State::Ground;
                    // Terminals may act on these code points as controls rather than show them.
                    // The fault is recorded, and the character is still put on the screen.
                    if (codePoint_ >= 0x80 && codePoint_ <= 0x9F) {
                        Fault("C1 control character written");
                    }
                    Put(codePoint_);
                }
                return;
            }
            // Leaves the switch instead of returning, so the byte that cut the character short is
            // handled below as a byte of its own.
            state_ = State::Ground;
            Fault("unfinished UTF-8 character");
            break;
    }
    if (byte >= 0x20 && byte < 0x7F) {
        Put(byte);
        return;
    }
    // Tested before the last glyph is forgotten, because a repeat sequence begins with this byte
    // and needs that glyph.
    if (byte == 0x1B) {
        state_ = State::Escape;
        return;
    }
    // Any other control breaks the link between a glyph and a repeat. A multi-byte character sets
    // the glyph again once it is complete.
    lastGlyph_ = 0;
    if (byte == '\r') {
        Move(1, row_);
    } else if (byte == '\n') {
        LineFeed();
    } else if (byte == '\b') {
        Move(std::max(1, column_ - 1), row_);
    } else if (byte == 0x0F) {
        Lenient("shift in");
    } else if (byte < 0x20 || byte == 0x7F) {
        // Covers the remaining controls, tab and bell among them, and DEL.
        Fault("control byte written: " + std::to_string(byte));
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        // A start byte of C0 or C1 could only encode ASCII in two bytes, which UTF-8 forbids, so
        // the range begins at C2.
        codePoint_ = byte & 0x1F;
        continuationBytesLeft_ = 1;
        state_ = State::Utf8;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        codePoint_ = byte & 0x0F;
        continuationBytesLeft_ = 2;
        state_ = State::Utf8;
    } else {
        // Stray continuation bytes land here, and so do start bytes of four-byte characters: code
        // points above U+FFFF are not supported.
        Fault("byte that begins no UTF-8 character: " + std::to_string(byte));
    }
}

void AnsiScreen::Escape(std::uint8_t final) {
    // Only a control sequence can be a repeat, so the other escapes forget the last glyph at once.
    if (final != '[') {
        lastGlyph_ = 0;
    }
    switch (final) {
        case '[':
            state_ = State::Csi;
            sequence_.clear();
            return;
        case 'M':
            ReverseIndex();
            return;
        case '(':
        case ')':
            state_ = State::Charset;
            return;
        case '7':
            Lenient("save cursor");
            // Only the position is saved, not the colours; the matching restore goes through Move
            // and so also ends a pending wrap.
            savedColumn_ = column_;
            savedRow_ = row_;
            return;
        case '8':
            Lenient("restore cursor");
            Move(savedColumn_, savedRow_);
            return;
        case 'E':
            Lenient("next line");
            Move(1, row_);
            LineFeed();
            return;
        case '=':
        case '>':
            Lenient("keypad mode");
            return;
        default:
            Fault("unknown escape sequence: ESC " + Printable(std::string(1, char(final))));
    }
}

// The parameters still carry their question mark and are compared as a whole, so several modes in
// one sequence, such as ?25;7, count as unknown.
void AnsiScreen::PrivateMode(std::string_view parameters, char final) {
    const auto whole = Printable(std::string(parameters) + final);
    if (final != 'l' && final != 'h') {
        Fault("unknown private sequence: " + whole);
        return;
    }
    const bool set = final == 'h';
    if (parameters == "?25") {
        cursorVisible_ = set;
    } else if (parameters == "?7") {
        autoWrap_ = set;
    } else if (parameters == "?1049" || parameters == "?47" || parameters == "?1047") {
        // Counts switching in either direction. The cells are not swapped, so the contents stay
        // the same across a switch.
        ++alternateSwitches_;
        Lenient("alternate screen");
    } else if (parameters == "?1" || parameters == "?12") {
        Lenient("cursor keys or blink mode");
    } else {
        Fault("unknown private mode: " + whole);
    }
}

void AnsiScreen::Control(std::string_view parameters, char final) {
    // Built only when a fault needs it.
    const auto whole = [&] { return Printable(std::string(parameters) + final); };
    // REP repeats the glyph written right before it, nothing else.
    const char32_t repeatable = lastGlyph_;
    lastGlyph_ = 0;
    const std::vector<int> numbers = Numbers(parameters);
    // The first number as a count, 1 when it is missing or 0, which most of the functions below
    // share.
    const int count = NumberOr(numbers, 0, 1);
    if (!parameters.empty() && parameters.front() == '?') {
        PrivateMode(parameters, final);
        return;
    }
    switch (final) {
        case 'H':
        case 'f': {
            const int row = NumberOr(numbers, 0, 1);
            const int column = NumberOr(numbers, 1, 1);
            if (row > rows_ || column > columns_) {
                Fault("cursor placed outside the terminal: " + whole());
            }
            // After the fault the cursor is held at the edge, because CellAt relies on a position
            // inside the screen.
            Move(std::min(column, columns_), std::min(row, rows_));
            return;
        }
        case 'A': {
            // The top of the scroll region stops the cursor only if it starts at or below it. With
            // the region's top at 5, moving up 4 from row 7 is a fault and ends on row 5; from row
            // 4 the limit is row 1.
            const int limit = row_ >= top_ ? top_ : 1;
            if (row_ - count < limit) {
                Fault("cursor moved above the top: " + whole());
            }
            Move(column_, std::max(row_ - count, limit));
            return;
        }
        case 'B': {
            // The mirror of moving up: the region's bottom holds a cursor at or above it, and the
            // last row holds one below it.
            const int limit = row_ <= bottom_ ? bottom_ : rows_;
            if (row_ + count > limit) {
                Fault("cursor moved below the bottom: " + whole());
            }
            Move(column_, std::min(row_ + count, limit));
            return;
        }
        case 'C':
            if (column_ + count > columns_) {
                Fault("cursor moved beyond the last column: " + whole());
            }
            Move(std::min(column_ + count, columns_), row_);
            return;
        case 'D':
            if (column_ - count < 1) {
                Fault("cursor moved before the first column: " + whole());
            }
            Move(std::max(column_ - count, 1), row_);
            return;
        case 'G':
        case '`':
            if (count > columns_) {
                Fault("cursor placed outside the terminal: " + whole());
            }
            Move(std::min(count, columns_), row_);
            return;
        case 'd':
            if (count > rows_) {
                Fault("cursor placed outside the terminal: " + whole());
            }
            Move(column_, std::min(count, rows_));
            return;
        case 'r': {
            const int top = NumberOr(numbers, 0, 1);
            // A missing bottom means the last row, and one beyond the screen is drawn back to it
            // without a fault.
            const int bottom = std::min(NumberOr(numbers, 1, rows_), rows_);
            if (top >= bottom) {
                Fault("scroll region of no height: " + whole());
                return;
            }
            top_ = top;
            bottom_ = bottom;
            // Setting the region also sends the cursor to the top left corner, so output must
            // place it again afterwards.
            Move(1, 1);
            return;
        }
        case 'S':
            ScrollRows(top_, bottom_, count);
            return;
        case 'T':
            ScrollRows(top_, bottom_, -count);
            return;
        case 'L':
        case 'M':
            // Only inside the scroll region; the cursor goes to column 1.
            if (row_ < top_ || row_ > bottom_) {
                Fault("lines inserted or deleted outside the scroll region: " + whole());
                return;
            }
            // The rows from the cursor to the region's bottom act as a region of their own:
            // inserting shifts them down, deleting shifts them up, and the rows above stay.
            ScrollRows(row_, bottom_, final == 'L' ? -count : count);
            Move(1, row_);
            return;
        case 'X':
            ++erases_;
            // The count is cut at the end of the row, since EraseCells would run on into the next
            // one. At column 78 of 80, a count of 10 erases 3 cells.
            EraseCells(column_, row_, std::min(count, columns_ - column_ + 1));
            wrapPending_ = false;
            return;
        case 'K': {
            ++erases_;
            // With a fallback of 0, a missing number selects mode 0, from the cursor to the end of
            // the row. The cursor's own cell is erased in all three modes.
            const int mode = NumberOr(numbers, 0, 0);
            if (mode == 0) {
                EraseCells(column_, row_, columns_ - column_ + 1);
            } else if (mode == 1) {
                EraseCells(1, row_, column_);
            } else {
                EraseCells(1, row_, columns_);
            }
            wrapPending_ = false;
            return;
        }
        case 'J': {
            ++erases_;
            const int mode = NumberOr(numbers, 0, 0);
            if (mode == 0) {
                // The rest of the cursor's row comes first, then whole rows below it. The cursor
                // itself stays in place in all three modes.
                EraseCells(column_, row_, columns_ - column_ + 1);
                for (int row = row_ + 1; row <= rows_; ++row) {
                    EraseCells(1, row, columns_);
                }
            } else if (mode == 1) {
                for (int row = 1; row < row_; ++row) {
                    EraseCells(1, row, columns_);
                }
                EraseCells(1, row_, column_);
            } else {
                for (int row = 1; row <= rows_; ++row) {
                    EraseCells(1, row, columns_);
                }
            }
            return;
        }
        case 'b': {
            const char32_t glyph = repeatable;
            if (glyph == 0) {
                Fault("repeat with no glyph before it: " + whole());
                return;
            }
            ++repeats_;
            for (int n = 0; n < count; ++n) {
                // Goes through Put, so repeated glyphs wrap, count as writes and use the current
                // colours. Put also sets the last glyph again, so a second repeat may follow
                // directly.
                Put(glyph);
            }
            return;
        }
        case '@':
        case 'P': {
            Lenient("inserted or deleted characters");
            ShownCell* line = &CellAt(1, row_);
            const int at = column_ - 1;
            // Limited to the cells from the cursor to the row's end, which keeps both copies
            // inside the row.
            const int n = std::min(count, columns_ - at);
            if (final == '@') {
                // The ranges overlap and move right, so the copy runs from the end. With 10
                // columns, the cursor at column 4 and a count of 2, columns 4 to 8 move to 6 to
                // 10, and 4 and 5 become blank.
                std::copy_backward(line + at, line + columns_ - n, line + columns_);
                std::fill(line + at, line + at + n, ErasedCell());
            } else {
                // Here the cells move left, so a forward copy is the right order, and the blanks
                // appear at the end of the row.
                std::copy(line + at + n, line + columns_, line + at);
                std::fill(line + columns_ - n, line + columns_, ErasedCell());
            }
            wrapPending_ = false;
            return;
        }
        case 'h':
        case 'l':
            if (parameters == "4") {
                Lenient("insert mode");
                insertMode_ = final == 'h';
                return;
            }
            Fault("unknown mode: " + whole());
            return;
        case 'm':
            SelectGraphicRendition(numbers);
            return;
        case 't':
            Lenient("window title saved or restored");
            return;
        default:
            Fault("unknown control sequence: " + whole());
    }
}

// Strict, the strictest reading the terminals in use allow: 90-97 turn intensity on with the
// colour, and 30-37 leave intensity alone, so only 22 or 0 ends a bright foreground.
void AnsiScreen::SelectGraphicRendition(const std::vector<int>& parameters) {
    const Colours before = colours_;
    for (const int raw : parameters) {
        // An empty parameter arrives as -1 and means 0, so a sequence without any number is a full
        // reset.
        const int parameter = raw < 0 ? 0 : raw;
        if (parameter == 0) {
            colours_ = Colours{};
        } else if (parameter == 1) {
            colours_.intense = true;
        } else if (parameter == 22) {
            colours_.intense = false;
        } else if (parameter == 5) {
            colours_.blink = true;
        } else if (parameter == 25) {
            colours_.blink = false;
        } else if (parameter >= 30 && parameter <= 37) {
            colours_.foreground = parameter - 30;
            // Only the brightness that came with a 90-97 colour ends here; intensity set by 1, or
            // by 90-97 when strict, stays on.
            colours_.brightColour = false;
        } else if (parameter >= 90 && parameter <= 97) {
            colours_.foreground = parameter - 90;
            // Read strictly, as the Linux console does; else, as xterm does, a colour of its
            // own that 30-37 replace.
            (options_.strict ? colours_.intense : colours_.brightColour) = true;
        } else if (parameter >= 40 && parameter <= 47) {
            colours_.background = parameter - 40;
        } else if (parameter == 39 || parameter == 49) {
            Lenient("default colour");
            (parameter == 39 ? colours_.foreground : colours_.background) = -1;
        } else {
            Fault("unexpected colour parameter " + std::to_string(parameter));
        }
    }
    // Compares the colours before and after the whole list. A list starting with 0 or an empty
    // parameter is exempt, so a reset may be sent even when nothing is set.
    if (options_.strict && colours_ == before && !parameters.empty() && parameters.front() > 0) {
        Fault("colour sequence that changes nothing");
    }
}

// Packs the colours into a PC text attribute, or gives -1 while either is the terminal's default
// and has no number. Intense red on blue is 4 | 8 | (1 << 4), which is 0x1C.
int AnsiScreen::AttributeNow() const {
    if (colours_.foreground < 0 || colours_.background < 0) {
        return -1;
    }
    return PcColourOfAnsi[colours_.foreground] |
           (colours_.intense || colours_.brightColour ? 0x08 : 0) |
           (PcColourOfAnsi[colours_.background] << 4) | (colours_.blink ? 0x80 : 0);
}

// A blank an erase, a scroll or an insertion leaves: in the current colours where the terminal
// erases so, else in its own.
ShownCell AnsiScreen::ErasedCell() const {
    ShownCell cell;
    if (options_.backgroundColourErase) {
        cell.attribute = AttributeNow();
        // Kept apart from the attribute, which is already -1 when only the foreground is a
        // default; the background of a blank is still known then.
        cell.background = colours_.background < 0 ? -1 : PcColourOfAnsi[colours_.background];
    }
    return cell;
}

void AnsiScreen::EraseCells(int column, int row, int count) {
    const ShownCell blank = ErasedCell();
    for (int n = 0; n < count; ++n) {
        ShownCell& cell = CellAt(column + n, row);
        // The counter survives the erase, so only glyphs put on the screen count as writes.
        const int writes = cell.writes;
        cell = blank;
        cell.writes = writes;
    }
}

// A positive count moves the rows up and a negative one down; top and bottom are both included.
void AnsiScreen::ScrollRows(int top, int bottom, int count) {
    ++scrolls_;
    const int height = bottom - top + 1;
    // A count beyond the height would take the copies outside the region; held to the height, it
    // simply blanks all the rows.
    const int shift = std::min(std::abs(count), height);
    const auto row = [&](int r) {
        return cells_.begin() + static_cast<std::ptrdiff_t>((r - 1) * columns_);
    };
    if (count > 0) {
        // With rows 1 to 25 and a count of 3, rows 4 to 25 move to 1 to 22 and rows 23 to 25
        // become blank. Write counts move along with their cells.
        std::copy(row(top + shift), row(bottom + 1), row(top));
        for (int r = bottom - shift + 1; r <= bottom; ++r) {
            std::fill(row(r), row(r + 1), ErasedCell());
        }
    } else {
        // The rows move down onto rows not yet copied, so the copy has to start from the end.
        std::copy_backward(row(top), row(bottom + 1 - shift), row(bottom + 1));
        for (int r = top; r < top + shift; ++r) {
            std::fill(row(r), row(r + 1), ErasedCell());
        }
    }
    wrapPending_ = false;
}

void AnsiScreen::LineFeed() {
    wrapPending_ = false;
    // Only the region's bottom row scrolls. Below the region the cursor moves down until the last
    // row and then stays; the column is kept in each case.
    if (row_ == bottom_) {
        ScrollRows(top_, bottom_, 1);
    } else if (row_ < rows_) {
        ++row_;
    }
    movedThisFrame_ = true;
}

void AnsiScreen::ReverseIndex() {
    wrapPending_ = false;
    // Scrolls only at the region's top row; a cursor above the region stops at row 1 without
    // scrolling.
    if (row_ == top_) {
        ScrollRows(top_, bottom_, -1);
    } else if (row_ > 1) {
        --row_;
    }
    movedThisFrame_ = true;
}

// Takes the position as given, so callers hold it inside the screen first. Even a move to the same
// cell ends a pending wrap and counts as a move for the check in Put.
void AnsiScreen::Move(int column, int row) {
    column_ = column;
    row_ = row;
    wrapPending_ = false;
    movedThisFrame_ = true;
}

void AnsiScreen::Put(char32_t glyph) {
    // Writing with the cursor visible after a jump would let it be seen flickering about the
    // screen, so a strict frame has to hide it first.
    if (options_.strict && cursorVisible_ && movedThisFrame_) {
        Fault("text written with the cursor showing after a move");
    }
    // The wrap is carried out only when another glyph arrives. The last column can thus be filled
    // without moving on, and even the bottom right cell without scrolling.
    if (wrapPending_) {
        wrapPending_ = false;
        column_ = 1;
        if (row_ == bottom_) {
            if (options_.strict) {
                Fault("the terminal scrolled");
            }
            ScrollRows(top_, bottom_, 1);
        } else if (row_ < rows_) {
            ++row_;
        }
    }
    ShownCell* line = &CellAt(1, row_);
    if (insertMode_) {
        // Makes room by shifting the rest of the row one cell to the right; the glyph in the last
        // column is lost.
        std::copy_backward(line + column_ - 1, line + columns_ - 1, line + columns_);
    }
    ShownCell& cell = line[column_ - 1];
    cell.glyph = glyph;
    cell.attribute = AttributeNow();
    cell.background = colours_.background < 0 ? -1 : PcColourOfAnsi[colours_.background];
    ++cell.writes;
    // Remembered for a repeat sequence that follows directly.
    lastGlyph_ = glyph;
    if (column_ < columns_) {
        ++column_;
    } else if (autoWrap_) {
        wrapPending_ = true;
    }
}

}  // namespace videoklub::test
