// Block moves: rows of the last frame that show up shifted in this one (a list scrolled, a
// window moved) are moved by the terminal itself, where it can and where that costs fewer
// bytes than drawing them again. Rows are told apart by a hash of their cells.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "console/screen_image.h"
#include "terminal/terminal_abilities.h"

namespace videoklub {

using RowHashes = std::array<std::uint64_t, ScreenRows>;

// A hash of a row of cells, never 0 (0 stands for a row of unknown content).
std::uint64_t RowHash(const Cell* cells);

// What the terminal shows, as far as the renderer knows it.
struct ShownScreen {
    ScreenImage image;
    // Rows whose content the terminal has put in colours of its own (blanks scrolled in where
    // it does not erase in the current background): drawn whole.
    std::array<bool, ScreenRows> forced{};
    // The hashes of the rows, while hashesKnown.
    RowHashes hashes{};
    bool hashesKnown = false;
};

// Rows `top` to `bottom` (screen rows) moved up or down by `count` rows; the rows left behind
// become blank.
struct BlockMove {
    int top;
    int bottom;
    int count;
    bool up;
};

// How the terminal makes a block move, and its bytes, roughly; cost -1 when it cannot. Where
// lines can be deleted or inserted a block that reaches the screen's bottom needs no scroll
// region. Where a region's top is the screen's, lines are deleted rather than the region
// scrolled up, which some terminals would keep in their scrollback.
struct BlockMoveWay {
    enum class Kind { None, Lines, RegionScroll, RegionLines, RegionIndex } kind = Kind::None;
    int cost = -1;
};
BlockMoveWay ChooseBlockMove(const DrawingAbilities& drawing, const BlockMove& move);

// Whether the terminal can make any block move at all.
bool CanMoveBlocks(const DrawingAbilities& drawing);

// Makes the block move in what the renderer knows of the terminal: the rows left behind show
// `blank` in every cell, and are forced where the terminal fills them in colours of its own.
void ShiftRows(ShownScreen& shown, const BlockMove& move, Cell blank, bool forced);

// Chooses the block moves that turn what the terminal shows into `screen` for fewer bytes,
// one at a time, each the one that saves most: a block is found from a changed row that stands
// once in each frame, and reaches as far up and down as the rows agree under the same shift,
// across a few changed rows that agree with neither (drawn either way).
class BlockMoveChoice {
  public:
    // `shown.hashes` must be known; `differs` tells the rows of `screen` that differ from what
    // the terminal shows. `shown` is read as it stands at each call: the moves made change it.
    BlockMoveChoice(const DrawingAbilities& drawing, const ScreenImage& screen,
                    const ShownScreen& shown, const std::array<bool, ScreenRows>& differs);

    // The move that saves most now, if any saves anything.
    std::optional<BlockMove> Best();
    // The move has been made (on the terminal and in `shown`).
    void Made(const BlockMove& move);
    // The hashes of the rows of `screen`.
    const RowHashes& Hashes() const { return hashes_; }

  private:
    int CostOf(int row);
    int BlankCostOf(int row);
    int RowCost(int row) const;
    int BlankRowCost(int row) const;

    const DrawingAbilities& drawing_;
    const ScreenImage& screen_;
    const ShownScreen& shown_;
    RowHashes hashes_;
    // What drawing each row costs, over what the terminal shows and over a blank row; worked
    // out when first needed (-1 until then).
    std::array<int, ScreenRows> cost_;
    std::array<int, ScreenRows> blankCost_;
    // The changed rows that stand once in the new frame.
    std::array<int, ScreenRows> once_;
    int onceCount_ = 0;
};

}  // namespace videoklub
