// The 80x25 text screen as the console holds it: each cell a code-page-437 byte and a PC colour
// attribute, plus where the cursor stands. Terminals draw from this image; it is the truth.
#pragma once

#include <array>
#include <cstdint>

namespace videoklub {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;

// A PC text attribute: bits 0-3 the foreground (0-15), bits 4-6 the background (0-7), bit 7 blink.
inline constexpr std::uint8_t MakeAttribute(std::uint8_t foreground, std::uint8_t background,
                                            bool blink = false) {
    return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                     (blink ? 0x80 : 0));
}
inline constexpr std::uint8_t ForegroundOf(std::uint8_t attribute) {
    return attribute & 0x0F;
}
inline constexpr std::uint8_t BackgroundOf(std::uint8_t attribute) {
    return (attribute >> 4) & 0x07;
}
inline constexpr bool BlinkOf(std::uint8_t attribute) {
    return (attribute & 0x80) != 0;
}

struct Cell {
    std::uint8_t character = ' ';
    // Light grey on black, the screen a PC text console starts with.
    std::uint8_t attribute = MakeAttribute(7, 0);
    bool operator==(const Cell&) const = default;
};

struct ScreenImage {
    std::array<Cell, ScreenColumns * ScreenRows> cells{};
    // Screen coordinates, 1-based.
    int cursorColumn = 1;
    int cursorRow = 1;

    Cell& At(int column, int row) { return cells[(row - 1) * ScreenColumns + (column - 1)]; }
    const Cell& At(int column, int row) const {
        return cells[(row - 1) * ScreenColumns + (column - 1)];
    }
    bool operator==(const ScreenImage&) const = default;
};

}  // namespace videoklub
