// A line as the line editor took it: its text, and which of its characters were typed as one
// key ("Dj" for Đ, "..." for …), so that a field that keeps fewer characters than the line
// holds keeps such a key whole or not at all, never half a letter.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>

#include "base/bounded_string.h"

namespace videoklub {

// The keyboard line buffer holds 128 bytes; a line holds at most 126 characters.
inline constexpr std::size_t LineBufferSize = 128;
inline constexpr std::size_t MaxLineLength = 126;

// Fixed in size, so that reading a line needs no memory from the heap.
class TypedLine {
  public:
    // Bit i of `joinedToNext` tells that characters i and i + 1 came from one key; bits at and
    // beyond the text's last character are not looked at. The text holds at most
    // MaxLineLength characters.
    TypedLine(std::string_view text, const std::bitset<LineBufferSize>& joinedToNext)
        : length_(std::min(text.size(), MaxLineLength)), joinedToNext_(joinedToNext) {
        std::copy_n(text.begin(), length_, chars_.begin());
    }

    // Never longer than the line buffer, which the compiler is told as well.
    std::string_view View() const { return {chars_.data(), std::min(length_, chars_.size())}; }

    // How many characters a field of `most` keeps: all of a shorter line; of a longer one its
    // first `most`, less those of a key that the cut would split.
    std::size_t KeptLength(std::size_t most) const {
        if (length_ <= most) {
            return length_;
        }
        std::size_t kept = most;
        while (kept > 0 && joinedToNext_[kept - 1]) {
            --kept;
        }
        return kept;
    }

    // The text as a field of N characters keeps it.
    template <std::size_t N>
    BoundedString<N> Kept() const {
        return BoundedString<N>(View().substr(0, KeptLength(N)));
    }

  private:
    std::array<char, MaxLineLength> chars_{};
    std::size_t length_ = 0;
    std::bitset<LineBufferSize> joinedToNext_;
};

}  // namespace videoklub
