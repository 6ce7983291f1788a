#include "members/member_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "members/member_file_format.h"
#include "members/member_node_pool.h"
#include "storage/data_file_names.h"
#include "storage/field_codec.h"

namespace videoklub {

namespace {

using MemberRecord = std::array<std::uint8_t, MemberRecordSize>;

std::size_t TitleSlotOffset(std::size_t slotIndex) {
    // The index counts from 0: index 1 gives 23 + 256 * 1 = 279, and the last slot, index 9,
    // starts at 2327 and ends just before the day at 2583.
    return MemberTitlesOffset + MemberTitleSlotSize * slotIndex;
}

RentedTitle DecodedTitle(std::span<const std::uint8_t, MemberRecordSize> record, std::size_t slot) {
    return RentedTitle(DecodeString(&record[TitleSlotOffset(slot)], MemberTitleWidth));
}

template <std::size_t... Slot>
RentedTitles DecodedTitles(std::span<const std::uint8_t, MemberRecordSize> record,
                           std::index_sequence<Slot...> /*slots*/) {
    return RentedTitles{{DecodedTitle(record, Slot)...}};
}

// The member a record holds, returned whole so that it can be made straight where it is kept:
// each of its bytes is written once. As the setters keep them: the name's first 20
// characters, the ten titles, the date and any status character.
Member DecodedMember(std::span<const std::uint8_t, MemberRecordSize> record) {
    return Member{
        MemberName(DecodeString(&record[MemberNameLengthOffset], MemberNameWidth)),
        DecodeInt16(&record[MemberCardNumberOffset]),
        DecodedTitles(record, std::make_index_sequence<MemberTitleSlotCount>{}),
        RentalDate{DecodeInt16(&record[MemberDayOffset]), DecodeInt16(&record[MemberMonthOffset]),
                   DecodeInt16(&record[MemberYearOffset])},
        static_cast<char>(record[MemberStatusOffset])};
}

void EncodeFrom(const Member& member, std::span<std::uint8_t, MemberRecordSize> record) {
    // Zero bytes behind every string's length, so a saved file depends only on the members.
    std::fill(record.begin(), record.end(), std::uint8_t{0});
    EncodeString(&record[MemberNameLengthOffset], MemberNameWidth, GetMemberName(member).View());
    EncodeInt16(&record[MemberCardNumberOffset], GetCardNumber(member));
    // The titles are read where the member keeps them: a copy of all ten per record would
    // double the bytes a save moves.
    const RentedTitles& titles = member.titles;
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

// The loops above use one counter for the record's slots and the in-memory ones, and equal widths
// let every stored string fit its field uncut. Changing one side alone stops the build here.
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
    bool whole = true;
    while (whole && !file.AtEnd()) {
        // Each record is decoded where the file's buffer holds it, straight into its node.
        const std::span<const std::uint8_t> read =
            cutRecordStops ? file.ReadInPlace() : file.ReadWholeInPlace();
        whole = !read.empty();
        if (whole) {
            const std::span<const std::uint8_t, MemberRecordSize> record(read.data(),
                                                                         MemberRecordSize);
            PushMember(list, NewMemberNodeMadeBy([record] { return DecodedMember(record); }));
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

// Counts in 64 bits because CountMembers stops at 32767, which would make the size too small for a
// longer list: 40000 members need 40000 * 2590 = 103600000 bytes.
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
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        EncodeFrom(node->member, std::span<std::uint8_t, MemberRecordSize>(
                                     file.NextRecordRoom().data(), MemberRecordSize));
        file.WriteNextRecord();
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
    EncodeFrom(member, record);
}

void DecodeMemberRecord(std::span<const std::uint8_t, MemberRecordSize> record, Member& member) {
    member = DecodedMember(record);
}

FileContents MemberSaveContents(const MemberList& list) {
    ContentHash sum;
    MemberRecord record;
    std::uint64_t size = 0;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        EncodeFrom(node->member, record);
        sum.Add(record);
        size += MemberRecordSize;
    }
    return {size, sum.Value()};
}

}  // namespace videoklub
