// How a typed letter that code page 437 lacks is kept: written the way the program's own screens
// write Serbian, in plain Latin letters. Č, Ć, Š and Ž lose their marks, Đ becomes "Dj", Serbian
// Cyrillic is transliterated the standard way and then written the same plain way (Љ as "Lj",
// Џ as "Dz"), and any other marked Latin letter becomes its letter without the mark. A character
// with no Latin letter (CJK, an emoji, a symbol) has none.
#pragma once

#include <string_view>

namespace videoklub {

// The one or two plain letters kept for the character, or empty when it has no Latin letter.
// Meant for characters code page 437 lacks: those it holds are kept as they are before this is
// asked. A capital that becomes two letters gives them as a capital and a small one ("Dj",
// "Lj"); the line editor makes the second a capital too inside a word written in capitals.
std::string_view PlainLatinLetters(char32_t character);

}  // namespace videoklub
