// The cheapest way the terminal has of taking its cursor from one cell to another: an absolute
// position, or a move to the row (relative, to a row number, or carriage return and line
// feeds) followed by one along it (relative, backspaces, to a column number, a carriage return
// with or without a relative move, or writing the cells in between again). A pure function of
// where the cursor is, where it is to go, the terminal's abilities and the row it goes to.
#pragma once

#include "console/screen_image.h"
#include "terminal/glyph_table.h"
#include "terminal/terminal_abilities.h"

namespace videoklub {

// The terminal's colours while unknown.
inline constexpr int NoAttribute = -1;

// The rough bytes of a cursor move, for weighing a move against other bytes.
inline constexpr int RoughMoveBytes = 4;

// A cell of the screen, 1-based; a column or row of 0 where the cursor's place is not known.
struct CursorPlace {
    int column = 0;
    int row = 0;
    bool operator==(const CursorPlace&) const = default;
};

// The row the cursor goes to, as far as a move along it may write its cells again: the cells
// as the terminal shows them once they are drawn (those the move passes over show so
// already), the glyph of each byte, and the terminal's current colours (NoAttribute when
// unknown, and then nothing is written again). A cell is written again only where that
// needs no colour change: a blank in the current background, or any glyph in the current
// colours.
struct CursorRow {
    const Cell* cells;
    const GlyphSet* glyphs;
    int attribute;
};

enum class Vertical { Absolute, Stay, Down, Up, Address, Feeds };
enum class Along {
    Stay,
    Return,
    Forward,
    Backward,
    Backspaces,
    Address,
    Rewrite,
    ReturnForward,
    ReturnRewrite
};

// The move to the row, then the one along it, and what both take. Feeds return the carriage
// first where the cursor is not in column 1; an absolute position is the whole move.
struct CursorMove {
    int cost;
    Vertical vertical;
    Along along;
    bool operator==(const CursorMove&) const = default;
};

// The cheapest move from `from` (either part 0 when unknown) to `to`; the first of equally
// cheap ones in the order above. A line feed may also return the carriage (where the
// terminal's output is translated), so feeds are chosen only where the cursor is to end in
// column 1 anyway or a carriage return comes first.
CursorMove ChooseCursorMove(CursorPlace from, CursorPlace to, const DrawingAbilities& drawing,
                            const CursorRow& row);

// The bytes of the glyphs of the row's cells from `fromColumn` up to `toColumn` (exclusive).
int GlyphLengths(const CursorRow& row, int fromColumn, int toColumn);

}  // namespace videoklub
