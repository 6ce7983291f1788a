#include "members/member_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "members/member_file_format.h"

namespace videoklub {

namespace {

using MemberRecord = std::array<std::uint8_t, MemberRecordSize>;

constexpr unsigned ByteBits = 8;
constexpr unsigned ByteMask = 0xFF;

// Little-endian, low byte first, whatever the machine's own order.
void EncodeInt16(std::uint8_t* at, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    at[0] = static_cast<std::uint8_t>(bits & ByteMask);
    at[1] = static_cast<std::uint8_t>(bits >> ByteBits);
}

std::int16_t DecodeInt16(const std::uint8_t* at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << ByteBits)));
}

// Writes the length byte and the characters; the caller has zeroed the field beforehand.
void EncodeString(std::uint8_t* at, std::string_view text) {
    at[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), at + 1);
}

// The text of a field `width` characters wide. A length byte above the width (only a damaged
// file holds one) reads as the width, so no byte outside the field is ever read.
std::string_view DecodeString(const std::uint8_t* at, std::size_t width) {
    const std::size_t length = std::min<std::size_t>(at[0], width);
    return {reinterpret_cast<const char*>(at + 1), length};
}

std::size_t TitleSlotOffset(std::size_t slotIndex) {
    return MemberTitlesOffset + MemberTitleSlotSize * slotIndex;
}

void DecodeMemberRecord(const MemberRecord& record, RentedTitles& titles, Member& member) {
    SetMemberName(member, DecodeString(&record[MemberNameLengthOffset], MemberNameWidth));
    SetCardNumber(member, DecodeInt16(&record[MemberCardNumberOffset]));
    for (std::size_t slot = 0; slot < MemberTitleSlotCount; ++slot) {
        titles.slots[slot] = DecodeString(&record[TitleSlotOffset(slot)], MemberTitleWidth);
    }
    SetRentedTitles(member, titles);
    SetRentalDate(member, RentalDate{DecodeInt16(&record[MemberDayOffset]),
                                     DecodeInt16(&record[MemberMonthOffset]),
                                     DecodeInt16(&record[MemberYearOffset])});
    SetMemberStatus(member, static_cast<char>(record[MemberStatusOffset]));
}

void EncodeMemberRecord(const Member& member, RentedTitles& titles, MemberRecord& record) {
    // Zero bytes behind every string's length, so a saved file depends only on the members.
    record.fill(0);
    EncodeString(&record[MemberNameLengthOffset], GetMemberName(member).View());
    EncodeInt16(&record[MemberCardNumberOffset], GetCardNumber(member));
    GetRentedTitles(member, titles);
    for (std::size_t slot = 0; slot < MemberTitleSlotCount; ++slot) {
        EncodeString(&record[TitleSlotOffset(slot)], titles.slots[slot].View());
    }
    RentalDate date;
    GetRentalDate(member, date);
    EncodeInt16(&record[MemberDayOffset], date.day);
    EncodeInt16(&record[MemberMonthOffset], date.month);
    EncodeInt16(&record[MemberYearOffset], date.year);
    record[MemberStatusOffset] = static_cast<std::uint8_t>(GetMemberStatus(member));
}

}  // namespace

static_assert(MemberTitleSlotCount == RentedTitleSlotCount);
static_assert(MemberNameWidth == MemberNameCapacity && MemberTitleWidth == RentedTitleCapacity);

void LoadMembers(MemberList& list) {
    list.file.Bind(std::string(MemberFileName));
    list.file.OpenForReading();
    ClearMembers(list);
    MemberRecord record;
    RentedTitles titles;
    while (!list.file.AtEnd()) {
        list.file.Read(record);
        OwnedMemberNode node = NewMemberNode();
        DecodeMemberRecord(record, titles, node->member);
        PushMember(list, std::move(node));
    }
    list.file.Close();
}

void SaveMembers(MemberList& list) {
    list.file.Bind(std::string(MemberFileName));
    list.file.Create();
    MemberRecord record;
    RentedTitles titles;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        EncodeMemberRecord(node->member, titles, record);
        list.file.Write(record);
    }
    list.file.Close();
}

}  // namespace videoklub
