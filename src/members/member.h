// A club member as the register keeps it: name, card number, the titles of the cassettes out,
// the date of the latest rental and the debt status, with one get and one set per field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bounded_string.h"

namespace videoklub {

inline constexpr std::size_t MemberNameCapacity = 20;
inline constexpr std::size_t RentedTitleCapacity = 255;
inline constexpr int RentedTitleSlotCount = 10;
// The widest text a member operation takes (a name to store or to look up).
inline constexpr std::size_t MemberTextCapacity = 255;

using MemberName = BoundedString<MemberNameCapacity>;
using RentedTitle = BoundedString<RentedTitleCapacity>;
using MemberText = BoundedString<MemberTextCapacity>;

// The titles of the cassettes a member holds: ten slots numbered 1 to 10; a slot is in use when
// its text is not empty, and empty slots may stand between slots in use. A member's titles are
// read and written only as a whole (GetRentedTitles / SetRentedTitles).
struct RentedTitles {
    std::array<RentedTitle, RentedTitleSlotCount> slots{};

    // Slot 1 to 10.
    RentedTitle& Slot(int number) { return slots[static_cast<std::size_t>(number - 1)]; }
    const RentedTitle& Slot(int number) const {
        return slots[static_cast<std::size_t>(number - 1)];
    }
    bool operator==(const RentedTitles&) const = default;
};

// The date of a member's latest rental; 0, 0, 0 when none is set.
struct RentalDate {
    std::int16_t day = 0;
    std::int16_t month = 0;
    std::int16_t year = 0;  // all its digits, as the clock gives it
    bool operator==(const RentalDate&) const = default;
};

// The values of a member's status character. Any other character (only a member file written
// by other means holds one) is kept as it is and counts as no debt where it is shown.
struct MemberStatus {
    static constexpr char NoDebt = 'D';
    static constexpr char NotPaid = 'N';
    static constexpr char Unset = ' ';  // only while a member is being enrolled
};

// A plain record, reached through the operations below. A default member is as InitMember
// leaves it.
struct Member {
    MemberName name;
    std::int16_t cardNumber = 0;
    RentedTitles titles;
    RentalDate date;
    char status = MemberStatus::Unset;
};

// Empty name, card number 0, ten empty title slots, date 0/0/0, status blank.
void InitMember(Member& member);

// The name becomes the first 20 characters of the text.
void SetMemberName(Member& member, const MemberText& text);
MemberName GetMemberName(const Member& member);

void SetCardNumber(Member& member, std::int16_t cardNumber);
std::int16_t GetCardNumber(const Member& member);

// All ten slots are replaced at once by the given ten.
void SetRentedTitles(Member& member, const RentedTitles& titles);
// All ten slots are copied out at once.
void GetRentedTitles(const Member& member, RentedTitles& titles);

void SetRentalDate(Member& member, const RentalDate& date);
void GetRentalDate(const Member& member, RentalDate& date);

// Stores any character, unchecked.
void SetMemberStatus(Member& member, char status);
char GetMemberStatus(const Member& member);

}  // namespace videoklub
