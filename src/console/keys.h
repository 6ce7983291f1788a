// The keys as the program reads them: the control characters the menus and the line editor
// act on, and the PC scan codes that follow a 0 for keys without a character of their own.
// Each is defined here once, for the console, the real terminal and the tests alike.
#pragma once

#include <cstdint>

namespace videoklub {

inline constexpr char CtrlA = 1;
inline constexpr char BreakKey = 3;  // Ctrl-C
inline constexpr char CtrlD = 4;
inline constexpr char CtrlF = 6;
inline constexpr char BackspaceKey = 8;
inline constexpr char EnterKey = 13;
inline constexpr char CtrlS = 19;
inline constexpr char CtrlZ = 26;
inline constexpr char EscapeKey = 27;

// PC scan codes of the keys without a character of their own.
namespace ScanCode {
// A key the terminal sent that the program has no code for, and a character with no form the
// program keeps: both come as 0 and then this.
inline constexpr std::uint8_t NoCode = 0;
inline constexpr std::uint8_t CtrlAt = 3;
inline constexpr std::uint8_t ShiftTab = 15;
inline constexpr std::uint8_t F1 = 59;  // F1-F10 are 59-68
inline constexpr std::uint8_t F10 = 68;
inline constexpr std::uint8_t Home = 71;
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PageUp = 73;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PageDown = 81;
inline constexpr std::uint8_t Insert = 82;
inline constexpr std::uint8_t Delete = 83;
inline constexpr std::uint8_t F11 = 133;
inline constexpr std::uint8_t F12 = 134;
}  // namespace ScanCode

}  // namespace videoklub
