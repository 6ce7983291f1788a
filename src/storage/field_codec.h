// The fields of both record files: strings as a length byte followed by their field's full
// width, and signed 16-bit integers little-endian, each encoded byte by byte whatever the
// machine's own order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace videoklub {

// The text of a string field. A length byte above the width, which only a damaged file holds,
// reads as the width, so no byte outside the field is ever taken.
inline std::string_view DecodeString(const std::uint8_t* field, std::size_t width) {
    const std::size_t length = std::min<std::size_t>(field[0], width);
    return {reinterpret_cast<const char*>(field + 1), length};
}

// Stores at most `width` characters of the text and their number; the bytes behind them are
// left as they are, for the caller to have cleared.
inline void EncodeString(std::uint8_t* field, std::size_t width, std::string_view text) {
    const std::string_view kept = text.substr(0, width);
    field[0] = static_cast<std::uint8_t>(kept.size());
    std::copy(kept.begin(), kept.end(), field + 1);
}

inline constexpr std::size_t Int16Size = 2;

inline void EncodeInt16(std::uint8_t* at, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    at[0] = static_cast<std::uint8_t>(bits & 0xFF);
    at[1] = static_cast<std::uint8_t>(bits >> 8);
}

inline std::int16_t DecodeInt16(const std::uint8_t* at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

}  // namespace videoklub
