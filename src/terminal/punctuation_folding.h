// How typed punctuation and spaces that code page 437 lacks are kept: as the plain ASCII marks
// they stand for, the way a typewriter would write them. Typographic quotes become ' and ",
// dashes and the minus sign -, the ellipsis ..., every Unicode space (the no-break space
// included) a blank, and the full-width forms of an East Asian input method their ASCII
// characters. Marks the code page holds (« » ° ½) are kept as its bytes and never come here.
#pragma once

#include <string_view>

namespace videoklub {

// The one to three ASCII characters kept for the character, or empty when it has no plain
// ASCII form. Asked before the code page is: the no-break space, which code page 437 holds,
// is kept as a blank, so that a name pasted with one compares equal to the name typed.
std::string_view PlainPunctuation(char32_t character);

}  // namespace videoklub
