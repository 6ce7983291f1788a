/*
 * Checks which way ChooseBlockMove picks for shifting a band of screen rows with a terminal's
 * drawing abilities, and at what cost. Each case expects both the kind and the cost, so a changed
 * cost shows even when the choice stays the same. CanMoveBlocks is then asked about whole sets of
 * abilities, without a particular move.
 */
#include "terminal/block_moves.h"

#include <gtest/gtest.h>

#include "support/terminfo_entries.h"

namespace videoklub {
namespace {

using Kind = BlockMoveWay::Kind;

const DrawingAbilities Xterm = DrawingAbilitiesOf(test::XtermEntry());
// These small sets leave out competing abilities, so that a case reaches a way the full xterm set
// passes over.
constexpr DrawingAbilities RegionAndIndex{.scrollRegion = true, .index = true};
constexpr DrawingAbilities RegionAndReverseIndex{.scrollRegion = true, .reverseIndex = true};
constexpr DrawingAbilities InsertLinesOnly{.insertLines = true};
constexpr DrawingAbilities DeleteLinesOnly{.deleteLines = true};

TEST(BlockMovesTest, EachBlockMoveIsMadeTheCheapestWayTheTerminalHas) {
    struct Case {
        const char* name;
        DrawingAbilities drawing;
        BlockMove move;
        Kind kind;
        int cost;
    };
    // A move reads top row, bottom row, number of lines, and true for up: {5, 25, 2, true} shifts
    // rows 5 to 25 up by two.
    const Case cases[] = {
        {"to the bottom: lines deleted, no region", Xterm, {5, 25, 2, true}, Kind::Lines, 8},
        {"from the top: lines deleted in a region, never a scroll into the scrollback",
         Xterm,
         {1, 10, 1, true},
         Kind::RegionLines,
         21},
        {"in the middle, up: the region scrolled", Xterm, {5, 10, 1, true}, Kind::RegionScroll, 17},
        {"in the middle, down: the region scrolled",
         Xterm,
         {3, 12, 2, false},
         Kind::RegionScroll,
         18},
        {"line feeds on the region's bottom",
         RegionAndIndex,
         {1, 10, 3, true},
         Kind::RegionIndex,
         21},
        {"reverse index on the region's top",
         RegionAndReverseIndex,
         {4, 9, 2, false},
         Kind::RegionIndex,
         21},
        {"lines inserted down to the bottom", InsertLinesOnly, {3, 25, 1, false}, Kind::Lines, 7},
        {"lines deleted short of the bottom: cannot",
         DeleteLinesOnly,
         {3, 24, 1, true},
         Kind::None,
         -1},
        {"no sequence for it", BasicDrawing, {3, 25, 1, true}, Kind::None, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockMoveWay way = ChooseBlockMove(c.drawing, c.move);
        EXPECT_EQ(way.kind, c.kind);
        EXPECT_EQ(way.cost, c.cost);
    }
    EXPECT_TRUE(CanMoveBlocks(Xterm));
    EXPECT_TRUE(CanMoveBlocks(InsertLinesOnly));
    EXPECT_FALSE(CanMoveBlocks(BasicDrawing));
    // A region alone moves nothing: something must still scroll, index, insert or delete inside
    // it.
    EXPECT_FALSE(CanMoveBlocks(DrawingAbilities{.scrollRegion = true}));
}

}  // namespace
}  // namespace videoklub
