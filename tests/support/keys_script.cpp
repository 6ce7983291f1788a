/*
 * Translates a script from left to right: plain characters are copied, and a name in angle
 * brackets goes to AppendNamedKey, which tries the table first and then the computed forms for
 * ctrl, f and x. A name that none of them takes ends in an exception.
 */
#include "support/keys_script.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "console/keys.h"

namespace videoklub::test {
namespace {

// A character other than 0 is sent alone and the scan code is ignored; with 0, the scan code
// follows as a second byte.
struct NamedKey {
    std::string_view name;
    char character;  // 0 for a key without a character of its own
    std::uint8_t scanCode;
};

constexpr std::array NamedKeys{
    NamedKey{"enter", EnterKey, 0},
    NamedKey{"esc", EscapeKey, 0},
    NamedKey{"bs", BackspaceKey, 0},
    NamedKey{"tab", '\t', 0},
    NamedKey{"lt", '<', 0},
    NamedKey{"up", 0, ScanCode::Up},
    NamedKey{"down", 0, ScanCode::Down},
    NamedKey{"left", 0, ScanCode::Left},
    NamedKey{"right", 0, ScanCode::Right},
    NamedKey{"home", 0, ScanCode::Home},
    NamedKey{"end", 0, ScanCode::End},
    NamedKey{"pgup", 0, ScanCode::PageUp},
    NamedKey{"pgdn", 0, ScanCode::PageDown},
    NamedKey{"ins", 0, ScanCode::Insert},
    NamedKey{"del", 0, ScanCode::Delete},
    NamedKey{"f11", 0, ScanCode::F11},
    NamedKey{"f12", 0, ScanCode::F12},
};

// The whole text must be the number: for 1a in base 10 the parse ends before the a, and the result
// is empty.
std::optional<int> NumberIn(std::string_view text, int base) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

void AppendNamedKey(std::string_view name, std::string& bytes) {
    for (const NamedKey& key : NamedKeys) {
        if (key.name == name) {
            bytes.push_back(key.character);
            if (key.character == 0) {
                bytes.push_back(static_cast<char>(key.scanCode));
            }
            return;
        }
    }
    // The size is tested first, so that name[5] exists. ctrl-c gives 'c' - 'a' + 1 = 3.
    if (name.size() == 6 && name.starts_with("ctrl-") && name[5] >= 'a' && name[5] <= 'z') {
        bytes.push_back(static_cast<char>(name[5] - 'a' + 1));
        return;
    }
    // Only F1 to F10 have scan codes in a row, so f10 is F1 plus 9; f11 and f12 were already found
    // in the table.
    if (name.starts_with('f')) {
        if (const auto number = NumberIn(name.substr(1), 10);
            number && *number >= 1 && *number <= 10) {
            bytes.push_back(0);
            bytes.push_back(static_cast<char>(ScanCode::F1 + *number - 1));
            return;
        }
    }
    if (name.starts_with('x')) {
        if (const auto value = NumberIn(name.substr(1), 16); value && *value <= 0xFF) {
            bytes.push_back(static_cast<char>(*value));
            return;
        }
    }
    throw std::invalid_argument("unknown key <" + std::string(name) + ">");
}

}  // namespace

std::string Keys(std::string_view script) {
    std::string bytes;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '<') {
            bytes.push_back(script[i]);
            continue;
        }
        const std::size_t close = script.find('>', i);
        if (close == std::string_view::npos) {
            throw std::invalid_argument("a key name without its '>'");
        }
        AppendNamedKey(script.substr(i + 1, close - i - 1), bytes);
        // The loop's own step then moves past the bracket. A '>' outside a name is an ordinary
        // character.
        i = close;
    }
    return bytes;
}

}  // namespace videoklub::test
