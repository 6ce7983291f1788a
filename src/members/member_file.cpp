#include "members/member_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "members/member_file_format.h"
#include "storage/data_file_names.h"
#include "storage/field_codec.h"

namespace videoklub {

namespace {

using MemberRecord = std::array<std::uint8_t, MemberRecordSize>;

std::size_t TitleSlotOffset(std::size_t slotIndex) {
    return MemberTitlesOffset + MemberTitleSlotSize * slotIndex;
}

void DecodeInto(std::span<const std::uint8_t, MemberRecordSize> record, RentedTitles& titles,
                Member& member) {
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

void EncodeFrom(const Member& member, RentedTitles& titles,
                std::span<std::uint8_t, MemberRecordSize> record) {
    // Zero bytes behind every string's length, so a saved file depends only on the members.
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    EncodeString(&record[MemberNameLengthOffset], MemberNameWidth, GetMemberName(member).View());
    EncodeInt16(&record[MemberCardNumberOffset], GetCardNumber(member));
    GetRentedTitles(member, titles);
    for (std::size_t slot = 0; slot < MemberTitleSlotCount; ++slot) {
        EncodeString(&record[TitleSlotOffset(slot)], MemberTitleWidth, titles.slots[slot].View());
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

MemberFile::MemberFile(std::string folder, FileAccess access)
    : folder_(std::move(folder)),
      records_(MemberRecordSize, MemberFileId, access),
      claim_(MemberFileId) {}

std::string MemberFile::FileName() const {
    return PathInFolder(folder_, MemberFileName);
}

void ClaimMemberFile(MemberFile& memberFile) {
    memberFile.claim_.Take(memberFile.FileName());
}

namespace {

// Loads the member file through the handle; false for a record cut short, which ends the load
// (the list emptied) instead of the program unless cutRecordStops.
bool LoadMemberRecords(MemberList& list, RecordFile& file, const std::string& name,
                       FileClaim& claim, bool cutRecordStops) {
    file.Bind(name, &claim);
    file.OpenForReading();
    ClearMembers(list);
    MemberRecord record;
    RentedTitles titles;
    bool whole = true;
    while (whole && !file.AtEnd()) {
        if (cutRecordStops) {
            file.Read(record);
        } else {
            whole = file.ReadWhole(record);
        }
        if (whole) {
            OwnedMemberNode node = NewMemberNode();
            DecodeInto(record, titles, node->member);
            PushMember(list, std::move(node));
        }
    }
    file.Close();
    if (!whole) {
        ClearMembers(list);
    }
    return whole;
}

}  // namespace

void LoadMembers(MemberList& list, MemberFile& memberFile) {
    LoadMemberRecords(list, memberFile.records_, memberFile.FileName(), memberFile.claim_, true);
}

bool LoadMembersAsFound(MemberList& list, MemberFile& memberFile) {
    return LoadMemberRecords(list, memberFile.records_, memberFile.FileName(), memberFile.claim_,
                             false);
}

namespace {

std::uint64_t RecordsOf(const MemberList& list) {
    std::uint64_t records = 0;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        ++records;
    }
    return records;
}

}  // namespace

void SaveMembers(const MemberList& list, MemberFile& memberFile, const OldFileKeeper& keepOld) {
    PrepareMemberSave(list, memberFile, keepOld);
    FinishMemberSave(list, memberFile);
}

void PrepareMemberSave(const MemberList& list, MemberFile& memberFile,
                       const OldFileKeeper& keepOld) {
    RecordFile& file = memberFile.records_;
    file.Bind(memberFile.FileName(), &memberFile.claim_);
    file.Create(RecordsOf(list) * MemberRecordSize, keepOld);
}

FileContents WriteMemberSave(const MemberList& list, MemberFile& memberFile) {
    RecordFile& file = memberFile.records_;
    MemberRecord record;
    RentedTitles titles;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        EncodeFrom(node->member, titles, record);
        file.Write(record);
    }
    file.MakeWhole();
    return file.WrittenContents();
}

void PutMemberSaveInPlace(MemberFile& memberFile) {
    memberFile.records_.Close();
}

void FinishMemberSave(const MemberList& list, MemberFile& memberFile) {
    WriteMemberSave(list, memberFile);
    PutMemberSaveInPlace(memberFile);
}

void EncodeMemberRecord(const Member& member, std::span<std::uint8_t, MemberRecordSize> record) {
    RentedTitles titles;
    EncodeFrom(member, titles, record);
}

void DecodeMemberRecord(std::span<const std::uint8_t, MemberRecordSize> record, Member& member) {
    RentedTitles titles;
    DecodeInto(record, titles, member);
}

FileContents MemberSaveContents(const MemberList& list) {
    ContentHash sum;
    MemberRecord record;
    RentedTitles titles;
    std::uint64_t size = 0;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        EncodeFrom(node->member, titles, record);
        sum.Add(record);
        size += MemberRecordSize;
    }
    return {size, sum.Value()};
}

}  // namespace videoklub
