// Finds the rows that moved between two frames and weighs moving them against drawing them.
#include "terminal/block_moves.h"

#include <algorithm>
#include <cstring>

#include "terminal/cursor_moves.h"
#include "terminal/escape_sequences.h"
#include "terminal/row_counts.h"

namespace videoklub {
namespace {

// How many changed rows a block may reach across.
constexpr int MostRowsBetween = 3;
// The rough bytes of drawing four cells that differ.
constexpr int FourCellsCost = 6;

// The rough bytes of drawing that many cells.
int CellsCost(int cells) {
    // Rounds up, so a few cells are never free: 1 cell gives (6 + 3) / 4 = 2, 4 cells give 6, 5
    // cells give 8.
    return (cells * FourCellsCost + 3) / 4;
}

// The row (1-based) with the hash when exactly one has it; 0 when none does, -1 when several
// do.
int RowWithHash(const RowHashes& hashes, std::uint64_t hash) {
    int found = 0;
    for (int row = 1; row <= ScreenRows; ++row) {
        if (hashes[row - 1] == hash) {
            if (found != 0) {
                // A second match settles it, so the scan cannot stop at the first. Callers test
                // for a result above 0, which turns down missing and repeated rows alike.
                return -1;
            }
            found = row;
        }
    }
    return found;
}

}  // namespace

std::uint64_t RowHash(const Cell* cells) {
    constexpr std::uint64_t Seed = 0x243F6A8885A308D3ULL;  // any odd pattern of bits
    constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ULL;
    constexpr int FinalShift = 29;  // mixes the high bits down
    constexpr std::size_t CellsPerWord = sizeof(std::uint64_t) / sizeof(Cell);
    // The loop reads whole words, so a row must divide into them with no cells left over.
    static_assert(sizeof(Cell) == 2 && ScreenColumns % CellsPerWord == 0);
    std::uint64_t hash = Seed;
    for (std::size_t at = 0; at < ScreenColumns; at += CellsPerWord) {
        std::uint64_t word;
        std::memcpy(&word, cells + at, sizeof word);
        // Multiplying after each word makes the result depend on the order of the words, not just
        // on which ones occur.
        hash = (hash ^ word) * Multiplier;
    }
    // Setting the lowest bit keeps the result from ever being 0, the value ShiftRows stores for
    // forced rows.
    return (hash ^ (hash >> FinalShift)) | 1;
}

BlockMoveWay ChooseBlockMove(const DrawingAbilities& drawing, const BlockMove& move) {
    BlockMoveWay way;
    const auto consider = [&way](BlockMoveWay::Kind kind, int cost) {
        // A negative cost means no way has been found yet. On a tie the earlier candidate stays,
        // so the order of the calls below is an order of preference.
        if (way.cost < 0 || cost < way.cost) {
            way.kind = kind;
            way.cost = cost;
        }
    };
    const bool lines = move.up ? drawing.deleteLines : drawing.insertLines;
    // Without a region, deleting or inserting lines shifts everything down to the last screen row,
    // so this fits only a block that ends there.
    if (move.bottom == ScreenRows && lines) {
        consider(BlockMoveWay::Kind::Lines, RoughMoveBytes + NumberedLength(move.count));
    }
    if (!drawing.scrollRegion) {
        return way;
    }
    // What every region way pays: setting the region (4 fixed bytes and the digits of both rows,
    // so 7 for rows 5 to 20), resetting it, and one cursor move.
    const int region = 4 + DecimalDigits(move.top) + DecimalDigits(move.bottom) +
                       static_cast<int>(ResetScrollRegion.size()) + RoughMoveBytes;
    const bool scroll =
        move.up ? drawing.scrollUp && !(move.top == 1 && lines) : drawing.scrollDown;
    if (scroll) {
        // Scrolling acts on the whole region wherever the cursor stands, so no second cursor move
        // is added, unlike the two ways below.
        consider(BlockMoveWay::Kind::RegionScroll, region + NumberedLength(move.count));
    }
    if (lines) {
        consider(BlockMoveWay::Kind::RegionLines,
                 region + RoughMoveBytes + NumberedLength(move.count));
    }
    if (move.up ? drawing.index && !(move.top == 1 && lines) : drawing.reverseIndex) {
        const int each = static_cast<int>(move.up ? LineFeed.size() : ReverseIndex.size());
        // An index moves the region by one row, so its bytes are paid `count` times; the other
        // ways carry the count as a number.
        consider(BlockMoveWay::Kind::RegionIndex, region + RoughMoveBytes + move.count * each);
    }
    return way;
}

bool CanMoveBlocks(const DrawingAbilities& drawing) {
    // A region by itself moves nothing, while inserting or deleting lines works without one. A yes
    // here still leaves ChooseBlockMove free to return cost -1 for a particular move.
    return (drawing.scrollRegion &&
            (drawing.scrollUp || drawing.scrollDown || drawing.index || drawing.reverseIndex)) ||
           drawing.insertLines || drawing.deleteLines;
}

void ShiftRows(ShownScreen& shown, const BlockMove& move, Cell blank, bool forced) {
    // Rows 5 to 12 moved up by 2: 6 rows are kept, rows 7 to 12 land on 5 to 10, and rows 11 and
    // 12 become blank.
    const int kept = move.bottom - move.top + 1 - move.count;
    const int from = move.up ? move.top + move.count : move.top;
    const int to = move.up ? move.top : move.top + move.count;
    std::memmove(&shown.image.At(1, to), &shown.image.At(1, from),
                 static_cast<std::size_t>(kept * ScreenColumns) * sizeof(Cell));
    std::copy_n(shown.hashes.begin() + (from - 1), kept, shown.hashes.begin() + (to - 1));
    std::copy_n(shown.forced.begin() + (from - 1), kept, shown.forced.begin() + (to - 1));
    const int firstBlank = move.up ? move.bottom - move.count + 1 : move.top;
    Cell* const blankRow = &shown.image.At(1, firstBlank);
    std::fill_n(blankRow, ScreenColumns, blank);
    for (int row = 1; row < move.count; ++row) {
        std::copy_n(blankRow, ScreenColumns, blankRow + row * ScreenColumns);
    }
    // RowHash never returns 0, so a forced row matches no freshly hashed row and cannot serve as
    // the source of a later move.
    const std::uint64_t blankHash = forced ? 0 : RowHash(blankRow);
    std::fill_n(shown.forced.begin() + (firstBlank - 1), move.count, forced);
    std::fill_n(shown.hashes.begin() + (firstBlank - 1), move.count, blankHash);
}

BlockMoveChoice::BlockMoveChoice(const DrawingAbilities& drawing, const ScreenImage& screen,
                                 const ShownScreen& shown,
                                 const std::array<bool, ScreenRows>& differs)
    : drawing_(drawing), screen_(screen), shown_(shown), hashes_(shown.hashes) {
    for (int row = 1; row <= ScreenRows; ++row) {
        if (differs[row - 1]) {
            // Rows that do not differ keep the hash copied from `shown`, which saves hashing them
            // again.
            hashes_[row - 1] = RowHash(&screen.At(1, row));
        }
        cost_[row - 1] = hashes_[row - 1] != shown.hashes[row - 1] ? -1 : 0;
    }
    blankCost_.fill(-1);
    for (int row = 1; row <= ScreenRows; ++row) {
        // Repeated rows, such as blank ones, are left out because they would not tell which shift
        // is meant. They can still join a block that grows from another row.
        if (cost_[row - 1] != 0 && RowWithHash(hashes_, hashes_[row - 1]) > 0) {
            once_[onceCount_++] = row;
        }
    }
}

std::optional<BlockMove> BlockMoveChoice::Best() {
    std::optional<BlockMove> best;
    int bestSaving = 0;
    for (int index = 0; index < onceCount_; ++index) {
        const int row = once_[index];
        // An earlier move may already have brought this row into place.
        if (cost_[row - 1] == 0) {
            continue;
        }
        // Looked up afresh on each call, since the moves made so far have changed what is shown.
        const int source = RowWithHash(shown_.hashes, hashes_[row - 1]);
        if (source <= 0) {
            continue;
        }
        const int shift = row - source;
        const auto agrees = [&](int r) {
            return r >= 1 && r <= ScreenRows && r - shift >= 1 && r - shift <= ScreenRows &&
                   shown_.hashes[r - shift - 1] == hashes_[r - 1];
        };
        const auto changed = [&](int r) { return hashes_[r - 1] != shown_.hashes[r - 1]; };
        int saved = CostOf(row);
        const auto extend = [&](int from, int step) {
            while (true) {
                int next = from + step;
                // Steps over at most three changed rows to reach one that agrees again. An
                // unchanged row that disagrees ends the block, as moving it would spoil it.
                for (int gap = 0; gap < MostRowsBetween && !agrees(next) && next >= 1 &&
                                  next <= ScreenRows && changed(next);
                     ++gap) {
                    next += step;
                }
                if (!agrees(next)) {
                    return from;
                }
                from = next;
                saved += CostOf(from);
            }
        };
        const int a = extend(row, -1);
        const int b = extend(row, 1);
        const bool up = shift < 0;
        const int count = up ? -shift : shift;
        // `a` and `b` bound the rows after the move; the block must also cover where they came
        // from. Shift -2 with rows 5 to 10 gives 5 to 12; shift 3 with rows 8 to 14 gives 5 to 14.
        const BlockMove move{up ? a : a - count, up ? b + count : b, count, up};
        // The rows the move leaves blank are drawn over blanks rather than over what they show.
        const int blankFrom = up ? b + 1 : move.top;
        int lost = 0;
        for (int blank = blankFrom; blank < blankFrom + count; ++blank) {
            // This can be negative: a row that is cheaper to draw over blanks adds to the saving.
            lost += BlankCostOf(blank) - CostOf(blank);
        }
        const int moveCost = ChooseBlockMove(drawing_, move).cost;
        const int saving = saved - lost - moveCost;
        // The cost has to be tested by itself, because -1 for an impossible move would otherwise
        // count as a gain.
        if (moveCost >= 0 && saving > bestSaving) {
            bestSaving = saving;
            best = move;
        }
    }
    return best;
}

void BlockMoveChoice::Made(const BlockMove& move) {
    for (int row = move.top; row <= move.bottom; ++row) {
        // Call this after ShiftRows, since it compares with the shifted hashes. Blank costs stay
        // valid because they depend only on the new screen.
        cost_[row - 1] = hashes_[row - 1] != shown_.hashes[row - 1] ? -1 : 0;
    }
}

int BlockMoveChoice::CostOf(int row) {
    if (cost_[row - 1] < 0) {
        cost_[row - 1] = RowCost(row);
    }
    return cost_[row - 1];
}

int BlockMoveChoice::BlankCostOf(int row) {
    if (blankCost_[row - 1] < 0) {
        blankCost_[row - 1] = BlankRowCost(row);
    }
    return blankCost_[row - 1];
}

// What drawing the row of the new screen costs over what the terminal shows there, roughly.
int BlockMoveChoice::RowCost(int row) const {
    // The stored image does not tell which colours the terminal put here, so comparing cells would
    // make the row look too cheap.
    if (shown_.forced[row - 1]) {
        return BlankRowCost(row);
    }
    const int differing = DifferingCells(&screen_.At(1, row), &shown_.image.At(1, row));
    return differing == 0 ? 0 : RoughMoveBytes + CellsCost(differing);
}

// What drawing the row costs over a row of blanks a block move brought in, roughly: in the
// current background where the terminal erases so, else in colours of its own, which means
// writing every cell.
int BlockMoveChoice::BlankRowCost(int row) const {
    const int written = NonBlankCells(&screen_.At(1, row));
    if (drawing_.backgroundColourErase) {
        return written == 0 ? 0 : RoughMoveBytes + CellsCost(written);
    }
    // Blanks must be written too: roughly two short sequences where a character can be repeated,
    // otherwise one byte for each blank.
    const int blanks = drawing_.repeatCharacter ? 2 * RoughMoveBytes : ScreenColumns - written;
    return RoughMoveBytes + CellsCost(written) + blanks;
}

}  // namespace videoklub
