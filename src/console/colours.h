// The PC colours the screens use and the code-page-437 box characters of their frames, each
// defined here once.
#pragma once

#include <cstdint>

namespace videoklub {

inline constexpr std::uint8_t ColourBlue = 1;
inline constexpr std::uint8_t ColourRed = 4;
inline constexpr std::uint8_t ColourWhite = 15;

// Box characters of code page 437.
inline constexpr char BoxTopLeft = static_cast<char>(201);
inline constexpr char BoxHorizontal = static_cast<char>(205);
inline constexpr char BoxTopRight = static_cast<char>(187);
inline constexpr char BoxVertical = static_cast<char>(186);
inline constexpr char BoxBottomLeft = static_cast<char>(200);
inline constexpr char BoxBottomRight = static_cast<char>(188);
inline constexpr char BoxLeftTee = static_cast<char>(204);
inline constexpr char BoxRightTee = static_cast<char>(185);
inline constexpr char BoxSingleHorizontal = static_cast<char>(196);

}  // namespace videoklub
