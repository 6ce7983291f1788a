// PC text colours as ANSI colour codes: the colour numbers with the blue and red bits swapped,
// backgrounds 40-47, bright foregrounds 90-97 (or bold with 30-37 on eight-colour terminals),
// and the shortest SGR sequence that turns one cell attribute into another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "terminal/terminal_abilities.h"

namespace videoklub {

// The ANSI colour number 0-7 of a PC colour's low three bits (PC 1 blue is ANSI 4, PC 4 red
// is ANSI 1; green, grey, black and their mixes keep their numbers).
int AnsiColourOf(std::uint8_t pcColour);

// Appends to `out` the SGR sequence that changes the terminal's colours from the attribute
// `from` to the attribute `to` (PC attributes: foreground, background, blink). When `from`
// is unknown the sequence starts with a reset and sets every part; when it is known only
// the parts that differ are sent, and nothing at all when the attributes are equal. Going
// from a bright foreground to a normal one always includes 22 (normal intensity).
void AppendColourChange(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to,
                        ColourDepth depth);

}  // namespace videoklub
