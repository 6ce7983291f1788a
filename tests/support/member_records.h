// Builds the bytes of member file records for tests, straight from the documented layout (not
// from the program's own format header, so a wrong offset there cannot hide behind it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace videoklub::test {

// One record of the member file, built field by field from its documented layout (2590 bytes:
// name at 0, card at 21, ten 256-byte title slots from 23, day 2583, month 2585, year 2587,
// status 2589; integers little-endian), independently of the program's own format header.
class MemberRecordImage {
  public:
    static constexpr std::size_t Size = 2590;

    MemberRecordImage& Name(std::string_view text) { return String(0, text); }
    // The name field's 20 bytes as they stand, under any length byte.
    MemberRecordImage& RawName(std::uint8_t lengthByte, std::string_view field) {
        bytes_[0] = static_cast<char>(lengthByte);
        bytes_.replace(1, field.size(), field);
        return *this;
    }
    MemberRecordImage& Card(std::int16_t card) { return Int16(21, card); }
    MemberRecordImage& Title(int slot, std::string_view text) {
        return String(23 + 256 * static_cast<std::size_t>(slot - 1), text);
    }
    MemberRecordImage& Date(std::int16_t day, std::int16_t month, std::int16_t year) {
        return Int16(2583, day).Int16(2585, month).Int16(2587, year);
    }
    MemberRecordImage& Status(char status) {
        bytes_[2589] = status;
        return *this;
    }
    // Puts a byte somewhere, for the meaningless bytes behind a string's length.
    MemberRecordImage& Byte(std::size_t offset, char value) {
        bytes_[offset] = value;
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    MemberRecordImage& String(std::size_t offset, std::string_view text) {
        bytes_[offset] = static_cast<char>(text.size());
        bytes_.replace(offset + 1, text.size(), text);
        return *this;
    }
    MemberRecordImage& Int16(std::size_t offset, std::int16_t value) {
        const auto bits = static_cast<std::uint16_t>(value);
        bytes_[offset] = static_cast<char>(bits & 0xFF);
        bytes_[offset + 1] = static_cast<char>(bits >> 8);
        return *this;
    }

    std::string bytes_ = std::string(Size, '\0');
};

}  // namespace videoklub::test
