// Messages written as whole sentences with places for the names in them ("%s"), so that each
// can be translated as one: Filled puts the names in, in order.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace videoklub {

// The text with each "%s" replaced by the next of values; a "%s" without a value is left out,
// a value without a "%s" is not used.
inline std::string Filled(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string filled;
    const std::string_view* value = values.begin();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == 's') {
            if (value != values.end()) {
                filled += *value++;
            }
            ++at;
        } else {
            filled += text[at];
        }
    }
    return filled;
}

}  // namespace videoklub
