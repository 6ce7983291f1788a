// Counts over the cells of one row of the screen, in plain loops. A cell is looked at whole,
// as 16 bits (the character in the low byte, the attribute in the high one), which the
// compiler turns into comparisons of several cells at a time.
#pragma once

#include <cstdint>

#include "console/screen_image.h"

namespace videoklub {

inline std::uint16_t CellBits(const Cell& cell) {
    return static_cast<std::uint16_t>(cell.character | cell.attribute << 8);
}

// The cells whose bits under the mask are not the value.
inline int CellsOtherThan(const Cell* cells, std::uint16_t mask, std::uint16_t value) {
    int other = 0;
    for (int column = 0; column < ScreenColumns; ++column) {
        other += (CellBits(cells[column]) & mask) == value ? 0 : 1;
    }
    return other;
}

// The cells that are not blanks.
inline int NonBlankCells(const Cell* cells) {
    constexpr std::uint16_t CharacterBits = 0x00FF;
    return CellsOtherThan(cells, CharacterBits, ' ');
}

// True when every cell is a blank in the background of `attribute`.
inline bool AllBlankIn(const Cell* cells, std::uint8_t attribute) {
    constexpr std::uint16_t BlankBits = 0x70FF;  // the character and the background
    return CellsOtherThan(cells, BlankBits,
                          static_cast<std::uint16_t>(' ' | (attribute & 0x70) << 8)) == 0;
}

// The cells of two rows that differ.
inline int DifferingCells(const Cell* a, const Cell* b) {
    int differing = 0;
    for (int column = 0; column < ScreenColumns; ++column) {
        differing += CellBits(a[column]) == CellBits(b[column]) ? 0 : 1;
    }
    return differing;
}

}  // namespace videoklub
