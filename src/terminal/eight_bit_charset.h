// The upper half of a terminal's 8-bit character set (ISO-8859-2, ISO-8859-5, CP1250, KOI8-R,
// …), read from the C library's character set conversion, so that keys typed in such a locale
// are taken as the characters they are.
#pragma once

#include <string>
#include <string_view>

#include "terminal/key_decoder.h"

namespace videoklub {

// The character set a locale name names ("sr_RS.ISO-8859-2@latin" names "ISO-8859-2"); for a
// name without one, the set the C library gives that locale when it is installed; else empty.
std::string CodesetOfLocale(std::string_view locale);

// The characters of the set's bytes 128 to 255; 0 for a byte that is no character of its own in
// that set (every byte of a multi-byte set, or of a set the library does not know).
UpperHalf UpperHalfOf(std::string_view codeset);

}  // namespace videoklub
