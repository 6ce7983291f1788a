// The layout of a record of the member file, shared by its reader and its writer: 2590 bytes
// per member, no header, strings as a length byte and their full width, integers signed
// 16-bit little-endian.
#pragma once

#include <cstddef>

namespace videoklub {

inline constexpr std::size_t MemberRecordSize = 2590;

inline constexpr std::size_t MemberNameLengthOffset = 0;
inline constexpr std::size_t MemberNameOffset = 1;
inline constexpr std::size_t MemberNameWidth = 20;
inline constexpr std::size_t MemberCardNumberOffset = 21;
// Ten title slots, slot k (1 to 10) at MemberTitlesOffset + MemberTitleSlotSize * (k - 1):
// a length byte, then MemberTitleWidth characters.
inline constexpr std::size_t MemberTitlesOffset = 23;
inline constexpr std::size_t MemberTitleWidth = 255;
inline constexpr std::size_t MemberTitleSlotSize = 1 + MemberTitleWidth;
inline constexpr std::size_t MemberTitleSlotCount = 10;
inline constexpr std::size_t MemberDayOffset = 2583;
inline constexpr std::size_t MemberMonthOffset = 2585;
inline constexpr std::size_t MemberYearOffset = 2587;
inline constexpr std::size_t MemberStatusOffset = 2589;
inline constexpr std::size_t MemberInt16Size = 2;

static_assert(MemberCardNumberOffset == MemberNameOffset + MemberNameWidth);
static_assert(MemberTitlesOffset == MemberCardNumberOffset + MemberInt16Size);
static_assert(MemberDayOffset == MemberTitlesOffset + MemberTitleSlotSize * MemberTitleSlotCount);
static_assert(MemberMonthOffset == MemberDayOffset + MemberInt16Size);
static_assert(MemberYearOffset == MemberMonthOffset + MemberInt16Size);
static_assert(MemberStatusOffset == MemberYearOffset + MemberInt16Size);
static_assert(MemberRecordSize == MemberStatusOffset + 1);

}  // namespace videoklub
