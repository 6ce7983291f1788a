// The one upper-casing of the program: the letters a to z become A to Z and every other byte,
// those above 127 included, stays. Code page 437 has no other letters that the club's texts
// fold, so catalogue numbers, titles, names and file names all go through this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace videoklub {

constexpr char UpCaseChar(char character) {
    return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A')
                                                  : character;
}

// The text with every character passed through UpCaseChar; the length is unchanged.
inline std::string UpCaseText(std::string_view text) {
    std::string upper(text);
    for (char& character : upper) {
        character = UpCaseChar(character);
    }
    return upper;
}

// Equal when both have the same length and the same characters once upper-cased.
constexpr bool EqualIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (UpCaseChar(left[i]) != UpCaseChar(right[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace videoklub
