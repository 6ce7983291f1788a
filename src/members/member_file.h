// The member file "Clanovi.dat" of a data folder: the whole member register read at start-up
// and written back at the end of work, one 2590-byte record per member (layout in
// member_file_format.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "members/member_file_format.h"
#include "members/member_list.h"
#include "storage/file_claim.h"
#include "storage/file_identity.h"
#include "storage/record_file.h"

namespace videoklub {

// The program's handle of the member file; it is open only within LoadMembers and SaveMembers.
class MemberFile {
  public:
    // The member file of a data folder ("" is the current directory), for reading and writing
    // or for reading only, as FilmFile.
    explicit MemberFile(std::string folder = "", FileAccess access = FileAccess::ReadWrite);

    // The path of "Clanovi.dat" in the folder.
    std::string FileName() const;
    // After a load for reading only: as FilmFile::WriteRefusal.
    int WriteRefusal() const { return records_.WriteRefusal(); }
    // After PrepareMemberSave: whether the save writes over the old file in place.
    bool SavesInPlace() const { return records_.WritesInPlace(); }
    // True only within a load or a save.
    bool IsOpen() const { return records_.IsOpen(); }

    // The claim of the file, which the program's own files beside it go through.
    const FileClaim& Claim() const { return claim_; }

    // The identity of the file as the last load found it, as FilmFile::LoadedIdentity.
    const std::optional<FileIdentity>& LoadedIdentity() const { return records_.LoadedIdentity(); }

  private:
    friend void ClaimMemberFile(MemberFile& memberFile);
    friend void LoadMembers(MemberList& list, MemberFile& memberFile);
    friend bool LoadMembersAsFound(MemberList& list, MemberFile& memberFile);
    friend void SaveMembers(const MemberList& list, MemberFile& memberFile,
                            const OldFileKeeper& keepOld);
    friend void PrepareMemberSave(const MemberList& list, MemberFile& memberFile,
                                  const OldFileKeeper& keepOld);
    friend FileContents WriteMemberSave(const MemberList& list, MemberFile& memberFile);
    friend void PutMemberSaveInPlace(MemberFile& memberFile);

    std::string folder_;
    RecordFile records_;
    FileClaim claim_;
};

// Claims the member file for this program until the handle goes: one that is not an ordinary
// file ends the program with 5, one another program has claimed with 32 (file_claim.h). A
// missing file is left for LoadMembers to report.
void ClaimMemberFile(MemberFile& memberFile);

// Empties the list and fills it from the member file, each record pushed at the head, so the
// file's last record ends up first. The file is closed again before it returns. A missing
// file, a cut record or any failed step ends the program through the I/O-error stop (2
// missing, 100 a cut record); an exhausted heap through the heap stop. Stored name lengths
// above 20 read as 20; every status byte is kept as it is.
void LoadMembers(MemberList& list, MemberFile& memberFile);
// LoadMembers for a start that finds the journal of an earlier session, as LoadFilmsAsFound: a
// record cut short ends the load, not the program (false, the list emptied again), and the
// file's identity is taken all the same.
bool LoadMembersAsFound(MemberList& list, MemberFile& memberFile);

// Writes the list to the member file, head first, one record per member (an empty list leaves
// a file of 0 bytes); bytes behind each string's length are zero. The list is unchanged. The
// file keeps its links, owner, group and permission bits, and is the one the start claimed,
// as SaveFilms keeps and saves the film file.
// Any failed step ends the program through the I/O-error stop.
// keepOld, when given, sees the old file before it is overwritten (record_file.h).
void SaveMembers(const MemberList& list, MemberFile& memberFile, const OldFileKeeper& keepOld = {});

}  // namespace videoklub

namespace videoklub {

// A member as the file's record holds it, and back, exactly as SaveMembers writes one and
// LoadMembers fills a node from one.
void EncodeMemberRecord(const Member& member, std::span<std::uint8_t, MemberRecordSize> record);
void DecodeMemberRecord(std::span<const std::uint8_t, MemberRecordSize> record, Member& member);

// The size and checksum of the file SaveMembers would write for the list.
FileContents MemberSaveContents(const MemberList& list);

// SaveMembers in steps, as PrepareFilmSave, WriteFilmSave, PutFilmSaveInPlace and
// FinishFilmSave: the first makes every check that can refuse the save (the file, its room,
// the size limit) without touching the old file.
void PrepareMemberSave(const MemberList& list, MemberFile& memberFile,
                       const OldFileKeeper& keepOld = {});
FileContents WriteMemberSave(const MemberList& list, MemberFile& memberFile);
void PutMemberSaveInPlace(MemberFile& memberFile);
void FinishMemberSave(const MemberList& list, MemberFile& memberFile);

}  // namespace videoklub
