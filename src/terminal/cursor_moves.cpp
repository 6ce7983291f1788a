// Weighs every move the terminal has between two cells and keeps the cheapest.
#include "terminal/cursor_moves.h"

#include "terminal/escape_sequences.h"

namespace videoklub {
namespace {

constexpr std::uint8_t BackgroundBits = 0x70;
constexpr std::uint8_t Blank = ' ';

// True when the cells from `fromColumn` up to `toColumn` (exclusive), which already show as
// they are, can be written again in the current colours for fewer than `limit` bytes.
bool CanRewriteGap(const CursorRow& row, int fromColumn, int toColumn, int limit) {
    if (row.attribute == NoAttribute || toColumn - fromColumn >= limit) {
        return false;
    }
    int cost = 0;
    for (int column = fromColumn; column < toColumn; ++column) {
        const Cell& cell = row.cells[column - 1];
        if (cell.character == Blank ? ((cell.attribute ^ row.attribute) & BackgroundBits) != 0
                                    : cell.attribute != row.attribute) {
            return false;
        }
        cost += (*row.glyphs)[cell.character].length;
        if (cost >= limit) {
            return false;
        }
    }
    return true;
}

// Weighs the moves along the row from column `from` (0: unknown) to `column`, after a move to
// the row that costs `cost`, against the best so far.
void ConsiderAlong(CursorMove& best, Vertical vertical, int cost, int from, int column,
                   const DrawingAbilities& drawing, const CursorRow& row) {
    if (cost >= best.cost) {
        return;
    }
    const auto consider = [&](Along along, int alongCost) {
        if (cost + alongCost < best.cost) {
            best = CursorMove{cost + alongCost, vertical, along};
        }
    };
    if (from == column) {
        consider(Along::Stay, 0);
        return;
    }
    if (column == 1 && drawing.carriageReturn) {
        consider(Along::Return, static_cast<int>(CarriageReturn.size()));
        return;
    }
    if (from != 0 && from < column) {
        if (drawing.cursorForward) {
            consider(Along::Forward, NumberedLength(column - from));
        }
        const int limit = best.cost - cost;
        if (column - from < limit && CanRewriteGap(row, from, column, limit)) {
            consider(Along::Rewrite, GlyphLengths(row, from, column));
        }
    } else if (from > column) {
        if (drawing.backspace) {
            consider(Along::Backspaces, (from - column) * static_cast<int>(Backspace.size()));
        }
        if (drawing.cursorBackward) {
            consider(Along::Backward, NumberedLength(from - column));
        }
    }
    if (drawing.columnAddress) {
        consider(Along::Address, NumberedLength(column));
    }
    constexpr int Return = static_cast<int>(CarriageReturn.size());
    if (drawing.carriageReturn && from != 1 && cost + 2 * Return < best.cost) {
        if (drawing.cursorForward) {
            consider(Along::ReturnForward, Return + NumberedLength(column - 1));
        }
        const int limit = best.cost - cost - Return;
        if (column - 1 < limit && CanRewriteGap(row, 1, column, limit)) {
            consider(Along::ReturnRewrite, Return + GlyphLengths(row, 1, column));
        }
    }
}

}  // namespace

int GlyphLengths(const CursorRow& row, int fromColumn, int toColumn) {
    int bytes = 0;
    for (int column = fromColumn; column < toColumn; ++column) {
        bytes += (*row.glyphs)[row.cells[column - 1].character].length;
    }
    return bytes;
}

CursorMove ChooseCursorMove(CursorPlace from, CursorPlace to, const DrawingAbilities& drawing,
                            const CursorRow& row) {
    if (from == to) {
        return CursorMove{0, Vertical::Stay, Along::Stay};
    }
    // Forward along the row, the commonest move, where nothing can beat the cheaper of a
    // relative move and writing the cells in between again.
    if (from.row == to.row && from.column != 0 && from.column < to.column &&
        drawing.cursorForward) {
        const int forward = NumberedLength(to.column - from.column);
        if (CanRewriteGap(row, from.column, to.column, forward)) {
            return CursorMove{GlyphLengths(row, from.column, to.column), Vertical::Stay,
                              Along::Rewrite};
        }
        return CursorMove{forward, Vertical::Stay, Along::Forward};
    }
    CursorMove best{CursorPositionLength(to.column, to.row), Vertical::Absolute, Along::Stay};
    if (from.row == 0) {
        return best;
    }
    const int down = to.row - from.row;
    if (down == 0) {
        ConsiderAlong(best, Vertical::Stay, 0, from.column, to.column, drawing, row);
        return best;
    }
    // Relative or to the row's number, whichever is shorter: both keep the column.
    const bool relative = down > 0 ? drawing.cursorDown : drawing.cursorUp;
    const int relativeCost = relative ? NumberedLength(down > 0 ? down : -down) : 0;
    const int addressCost = drawing.rowAddress ? NumberedLength(to.row) : 0;
    if (relative && (!drawing.rowAddress || relativeCost <= addressCost)) {
        ConsiderAlong(best, down > 0 ? Vertical::Down : Vertical::Up, relativeCost, from.column,
                      to.column, drawing, row);
    } else if (drawing.rowAddress) {
        ConsiderAlong(best, Vertical::Address, addressCost, from.column, to.column, drawing, row);
    }
    if (down > 0 && drawing.lineFeed && (from.column == 1 || drawing.carriageReturn)) {
        const int feeds = down * static_cast<int>(LineFeed.size()) +
                          (from.column == 1 ? 0 : static_cast<int>(CarriageReturn.size()));
        ConsiderAlong(best, Vertical::Feeds, feeds, 1, to.column, drawing, row);
    }
    return best;
}

}  // namespace videoklub
