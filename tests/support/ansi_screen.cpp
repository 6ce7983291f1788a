// The small terminal's byte interpreter.
#include "support/ansi_screen.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace videoklub::test {
namespace {

// The PC colour number of an ANSI colour: the blue and red bits trade places, both ways.
constexpr int PcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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
        const std::size_t end = std::min(parameters.find(';'), parameters.size());
        const std::string_view part = parameters.substr(0, end);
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

int NumberOr(const std::vector<int>& numbers, std::size_t at, int fallback) {
    return at < numbers.size() && numbers[at] > 0 ? numbers[at] : fallback;
}

}  // namespace

AnsiScreen::AnsiScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

const ShownCell& AnsiScreen::At(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

void AnsiScreen::ClearWriteCounts() {
    for (ShownCell& cell : cells_) {
        cell.writes = 0;
    }
}

void AnsiScreen::Fault(std::string what) {
    faults_.push_back(std::move(what));
}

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
            if (byte == '[') {
                state_ = State::Csi;
                sequence_.clear();
            } else {
                state_ = State::Ground;
                Fault("unknown escape sequence: ESC " + Printable(std::string(1, char(byte))));
            }
            return;
        case State::Csi:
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
                codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
                if (--continuationBytesLeft_ == 0) {
                    state_ = State::Ground;
                    if (codePoint_ >= 0x80 && codePoint_ <= 0x9F) {
                        Fault("C1 control character written");
                    }
                    Put(codePoint_);
                }
                return;
            }
            state_ = State::Ground;
            Fault("unfinished UTF-8 character");
            break;
    }
    if (byte == 0x1B) {
        state_ = State::Escape;
    } else if (byte == '\r') {
        Move(1, row_);
    } else if (byte < 0x20 || byte == 0x7F) {
        Fault("control byte written: " + std::to_string(byte));
    } else if (byte < 0x80) {
        Put(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        codePoint_ = byte & 0x1F;
        continuationBytesLeft_ = 1;
        state_ = State::Utf8;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        codePoint_ = byte & 0x0F;
        continuationBytesLeft_ = 2;
        state_ = State::Utf8;
    } else {
        Fault("byte that begins no UTF-8 character: " + std::to_string(byte));
    }
}

void AnsiScreen::Control(std::string_view parameters, char final) {
    const auto whole = [&] { return Printable(std::string(parameters) + final); };
    if (!parameters.empty() && parameters.front() == '?') {
        if (parameters == "?25" && (final == 'l' || final == 'h')) {
            cursorVisible_ = final == 'h';
        } else if (parameters == "?7" && (final == 'l' || final == 'h')) {
            autoWrap_ = final == 'h';
        } else {
            Fault("unknown private mode: " + whole());
        }
        return;
    }
    const std::vector<int> numbers = Numbers(parameters);
    switch (final) {
        case 'H': {
            const int row = NumberOr(numbers, 0, 1);
            const int column = NumberOr(numbers, 1, 1);
            if (row > rows_ || column > columns_) {
                Fault("cursor placed outside the terminal: " + whole());
            }
            Move(std::min(column, columns_), std::min(row, rows_));
            return;
        }
        case 'C':
            if (column_ + NumberOr(numbers, 0, 1) > columns_) {
                Fault("cursor moved beyond the last column: " + whole());
            }
            Move(std::min(column_ + NumberOr(numbers, 0, 1), columns_), row_);
            return;
        case 'm':
            SelectGraphicRendition(numbers);
            return;
        case 'J':
        case 'K':
        case 'X':
            // Only counted and blanked in the terminal's own colours: which colour an erase
            // uses differs between terminals, so a test must not depend on it.
            ++erases_;
            if (final == 'J' && NumberOr(numbers, 0, 0) == 2) {
                for (ShownCell& cell : cells_) {
                    cell.glyph = U' ';
                    cell.attribute = -1;
                }
            } else {
                Fault("erase the small terminal does not carry out: " + whole());
            }
            return;
        default:
            Fault("unknown control sequence: " + whole());
    }
}

// The strictest reading the terminals in use allow: 90-97 turn intensity on with the colour,
// and 30-37 leave intensity alone, so only 22 or 0 ends a bright foreground.
void AnsiScreen::SelectGraphicRendition(const std::vector<int>& parameters) {
    const Colours before = colours_;
    for (const int raw : parameters) {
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
        } else if (parameter >= 90 && parameter <= 97) {
            colours_.foreground = parameter - 90;
            colours_.intense = true;
        } else if (parameter >= 40 && parameter <= 47) {
            colours_.background = parameter - 40;
        } else {
            Fault("unexpected colour parameter " + std::to_string(parameter));
        }
    }
    if (colours_ == before && !parameters.empty() && parameters.front() > 0) {
        Fault("colour sequence that changes nothing");
    }
}

int AnsiScreen::AttributeNow() const {
    if (colours_.foreground < 0 || colours_.background < 0) {
        return -1;
    }
    return PcColourOfAnsi[colours_.foreground] | (colours_.intense ? 0x08 : 0) |
           (PcColourOfAnsi[colours_.background] << 4) | (colours_.blink ? 0x80 : 0);
}

void AnsiScreen::Move(int column, int row) {
    column_ = column;
    row_ = row;
    wrapPending_ = false;
    movedThisFrame_ = true;
}

void AnsiScreen::Put(char32_t glyph) {
    if (cursorVisible_ && movedThisFrame_) {
        Fault("text written with the cursor showing after a move");
    }
    if (wrapPending_) {
        wrapPending_ = false;
        column_ = 1;
        if (++row_ > rows_) {
            row_ = rows_;
            Fault("the terminal scrolled");
        }
    }
    ShownCell& cell = cells_[static_cast<std::size_t>((row_ - 1) * columns_ + (column_ - 1))];
    cell.glyph = glyph;
    cell.attribute = AttributeNow();
    ++cell.writes;
    if (column_ < columns_) {
        ++column_;
    } else if (autoWrap_) {
        wrapPending_ = true;
    }
}

}  // namespace videoklub::test
