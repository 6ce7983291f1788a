// The glyph of every code-page-437 byte as the terminal draws it: its Unicode character in
// UTF-8, or a plain ASCII stand-in where the terminal speaks no UTF-8. Every byte, the
// control bytes 0-31 and 127 included, becomes a printable glyph, so no byte of the data can
// reach the terminal as a control character or an escape sequence.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/terminal_abilities.h"

namespace videoklub {

// The Unicode character code page 437 shows for the byte (byte 0 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t byte);

// The code-page-437 byte above 127 that shows the Unicode character, if there is one. Bytes
// below 128 are never given: a typed character must not turn into a control key.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// The bytes to send for a cell holding the byte: one to three bytes of UTF-8, or in ASCII one
// printable byte (box lines as "+", "-" and "|", everything else above 127 or below 32 as "?").
// Never contains a byte below 32 or 127.
std::string_view GlyphOf(std::uint8_t byte, Charset charset);

// A glyph's bytes as they are sent: up to four, `length` of them in use.
struct GlyphBytes {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
};
using GlyphSet = std::array<GlyphBytes, 256>;

// The glyph of every byte in the character set, indexed by the byte.
GlyphSet GlyphsOf(Charset charset);

}  // namespace videoklub
