// Builds the escape-sequence stream of each frame from the difference to the last one.
#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <array>

#include "terminal/colour_map.h"
#include "terminal/glyph_table.h"

namespace videoklub {
namespace {

constexpr std::string_view HideCursor = "\x1b[?25l";  // DECTCEM off
constexpr std::string_view ShowCursor = "\x1b[?25h";  // DECTCEM on
constexpr std::string_view AutoWrapOff = "\x1b[?7l";  // DECAWM off
constexpr std::string_view ResetColours = "\x1b[0m";  // SGR 0
// ED 2: erase the whole display, used only for the message on a terminal that is too small.
constexpr std::string_view ClearScreen = "\x1b[2J";
constexpr std::string_view CarriageReturn = "\r";  // to column 1 of the same row
constexpr std::string_view RestoreModes = "\x1b[0m\x1b[?7h\x1b[?25h";

// The lines of the message for a terminal that is too small; each fits the width on its own
// lines. Serbian, like every text of the program.
constexpr std::string_view TooSmallTitle = "Prozor terminala je premali.";
constexpr std::string_view TooSmallNeeded = "Potrebno je najmanje 80 kolona i 25 redova.";
constexpr std::string_view TooSmallNowPrefix = "Sada: kolona ";
constexpr std::string_view TooSmallNowMiddle = ", redova ";
constexpr std::string_view TooSmallAdvice = "Povecajte prozor.";

int ClampedColumn(const ScreenImage& screen) {
    return std::clamp(screen.cursorColumn, 1, ScreenColumns);
}
int ClampedRow(const ScreenImage& screen) {
    return std::clamp(screen.cursorRow, 1, ScreenRows);
}

int DecimalDigits(int value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// CUP: ESC [ row ; column H, the parts that are 1 left out.
void AppendCursorPosition(std::string& out, int column, int row) {
    out += "\x1b[";
    if (row != 1 || column != 1) {
        out += std::to_string(row);
    }
    if (column != 1) {
        out += ';';
        out += std::to_string(column);
    }
    out += 'H';
}

std::size_t CursorPositionLength(int column, int row) {
    std::size_t length = 3;  // ESC [ H
    if (row != 1 || column != 1) {
        length += static_cast<std::size_t>(DecimalDigits(row));
    }
    if (column != 1) {
        length += 1 + static_cast<std::size_t>(DecimalDigits(column));
    }
    return length;
}

// CUF: ESC [ n C, n left out when 1.
void AppendCursorForward(std::string& out, int count) {
    out += "\x1b[";
    if (count != 1) {
        out += std::to_string(count);
    }
    out += 'C';
}

std::size_t CursorForwardLength(int count) {
    return 3 + (count != 1 ? static_cast<std::size_t>(DecimalDigits(count)) : 0);
}

// Splits the text into lines of at most `width` characters at blanks (a longer word is cut).
template <typename Emit>
void WrapWords(std::string_view text, int width, Emit emit) {
    const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
    while (!text.empty()) {
        std::size_t take = std::min(limit, text.size());
        if (take < text.size()) {
            const std::size_t blank = text.rfind(' ', take);
            if (blank != std::string_view::npos && blank > 0) {
                take = blank;
            }
        }
        emit(text.substr(0, take));
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
    }
}

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalAbilities abilities) : abilities_(abilities) {}

void TerminalRenderer::Invalidate() {
    shown_.reset();
    attribute_.reset();
    cursorColumn_ = 0;
    cursorRow_ = 0;
}

std::string_view TerminalRenderer::RestoreSequence() {
    return RestoreModes;
}

bool TerminalRenderer::Changed(const ScreenImage& screen, int column, int row) const {
    return !shown_ || shown_->At(column, row) != screen.At(column, row);
}

// True when the unchanged cells from `fromColumn` up to `toColumn` (exclusive) can be written
// again in the current colours for fewer than `limit` bytes; `cost` is then their length.
bool TerminalRenderer::CanRewriteGap(const ScreenImage& screen, int row, int fromColumn,
                                     int toColumn, std::size_t limit, std::size_t& cost) const {
    if (!attribute_) {
        return false;
    }
    cost = 0;
    for (int column = fromColumn; column < toColumn; ++column) {
        const Cell& cell = screen.At(column, row);
        if (cell.attribute != *attribute_) {
            return false;
        }
        cost += GlyphOf(cell.character, abilities_.charset).size();
        if (cost >= limit) {
            return false;
        }
    }
    return true;
}

// Puts the terminal's cursor on the cell by the cheapest of: nothing, writing the unchanged
// cells in between again, moving forward, a carriage return, an absolute position.
void TerminalRenderer::MoveTo(const ScreenImage& screen, int column, int row, std::string& out) {
    if (cursorRow_ == row && cursorColumn_ == column) {
        return;
    }
    const std::size_t absolute = CursorPositionLength(column, row);
    if (cursorRow_ == row && cursorColumn_ != 0) {
        if (column == 1) {
            out += CarriageReturn;
            cursorColumn_ = 1;
            ++moves_;
            return;
        }
        if (cursorColumn_ < column) {
            const int gap = column - cursorColumn_;
            const std::size_t forward = CursorForwardLength(gap);
            std::size_t rewrite = 0;
            if (CanRewriteGap(screen, row, cursorColumn_, column, std::min(forward, absolute),
                              rewrite)) {
                for (int c = cursorColumn_; c < column; ++c) {
                    out += GlyphOf(screen.At(c, row).character, abilities_.charset);
                }
                cursorColumn_ = column;
                return;
            }
            if (forward < absolute) {
                AppendCursorForward(out, gap);
                cursorColumn_ = column;
                ++moves_;
                return;
            }
        }
    }
    AppendCursorPosition(out, column, row);
    cursorColumn_ = column;
    cursorRow_ = row;
    ++moves_;
}

void TerminalRenderer::WriteCell(const Cell& cell, int column, std::string& out) {
    AppendColourChange(out, attribute_, cell.attribute, abilities_.colours);
    attribute_ = cell.attribute;
    out += GlyphOf(cell.character, abilities_.charset);
    // With auto-wrap off the cursor sticks at the last column, but terminals differ on
    // whether a further character lands there, so its place counts as unknown.
    cursorColumn_ = column < ScreenColumns ? column + 1 : 0;
}

void TerminalRenderer::Render(const ScreenImage& screen, std::string& out) {
    const std::size_t start = out.size();
    const bool whole = !shown_;
    moves_ = 0;
    int cellsWritten = 0;
    if (whole) {
        // Every cell is written, blanks as blanks in their colours: an erase would paint the
        // terminal's own background (or, where it erases in the current colours, depend on it).
        // The colours are unknown, so the first cell's change starts with a reset.
        out += AutoWrapOff;
        attribute_.reset();
        ++moves_;  // the cursor is somewhere unknown: hide it while drawing
    } else if (shown_->cells == screen.cells && cursorRow_ == ClampedRow(screen) &&
               cursorColumn_ == ClampedColumn(screen)) {
        return;
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            if (!Changed(screen, column, row)) {
                continue;
            }
            MoveTo(screen, column, row, out);
            WriteCell(screen.At(column, row), column, out);
            ++cellsWritten;
        }
    }
    MoveTo(screen, ClampedColumn(screen), ClampedRow(screen), out);
    // Text typed at the cursor needs no hiding: the cursor only moves on with it.
    if (cellsWritten > 0 && moves_ > 0) {
        out.insert(start, HideCursor);
        out += ShowCursor;
    }
    shown_ = screen;
}

void TerminalRenderer::RenderTooSmall(int columns, int rows, std::string& out) {
    Invalidate();
    out += HideCursor;
    out += ResetColours;
    out += AutoWrapOff;
    out += ClearScreen;
    std::string now(TooSmallNowPrefix);
    now += std::to_string(columns);
    now += TooSmallNowMiddle;
    now += std::to_string(rows);
    now += '.';
    const std::array<std::string_view, 4> paragraphs = {TooSmallTitle, TooSmallNeeded, now,
                                                        TooSmallAdvice};
    int row = 1;
    for (const std::string_view paragraph : paragraphs) {
        WrapWords(paragraph, columns, [&](std::string_view line) {
            if (row <= rows) {
                AppendCursorPosition(out, 1, row);
                out += line;
            }
            ++row;
        });
    }
}

}  // namespace videoklub
