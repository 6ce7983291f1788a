// A text of at most N single-byte characters (code page 437), held as a length byte and N
// character bytes, the form in which every text of the program is kept in memory and on disk.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/upper_case.h"

namespace videoklub {

template <std::size_t N>
class BoundedString {
    static_assert(N >= 1 && N <= 255, "a bounded string holds 1 to 255 characters");

  public:
    static constexpr std::size_t Capacity = N;

    BoundedString() : chars_{} {}
    // Keeps the first N characters of a longer text, without a message.
    BoundedString(std::string_view text) { Assign(text); }  // NOLINT: implicit by design
    BoundedString(const char* text) : BoundedString(std::string_view(text)) {}         // NOLINT
    BoundedString(const std::string& text) : BoundedString(std::string_view(text)) {}  // NOLINT
    // A text of another capacity; never more than M characters are read from it, so no copy
    // reads past its buffer.
    template <std::size_t M>
    BoundedString(const BoundedString<M>& other)  // NOLINT: implicit by design
        : BoundedString(other.View().substr(0, M)) {}

    std::string_view View() const { return {chars_.data(), length_}; }
    std::string Text() const { return std::string(View()); }
    std::uint8_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    // The character at a 0-based position below Length().
    char operator[](std::size_t index) const { return chars_[index]; }

    // Equal when the lengths and the characters are equal, whatever the capacities; case matters.
    template <std::size_t M>
    bool operator==(const BoundedString<M>& other) const {
        return View() == other.View();
    }

  private:
    void Assign(std::string_view text) {
        const std::size_t kept = std::min(text.size(), N);
        length_ = static_cast<std::uint8_t>(kept);
        std::copy_n(text.data(), kept, chars_.begin());
        // The bytes behind the length are kept zero, so a copy written out is well defined.
        std::fill(chars_.begin() + static_cast<std::ptrdiff_t>(kept), chars_.end(), '\0');
    }

    std::uint8_t length_ = 0;
    // Every constructor writes each of the N bytes exactly once: the empty text zeroes them, a
    // text copies its characters and zeroes the rest.
    std::array<char, N> chars_;
};

// The text with the letters a to z upper-cased, at the same capacity and length.
template <std::size_t N>
BoundedString<N> UpCase(const BoundedString<N>& text) {
    return BoundedString<N>(UpCaseText(text.View()));
}

}  // namespace videoklub
