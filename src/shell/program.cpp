#include "shell/program.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <span>
#include <string_view>

#include "base/stops.h"
#include "shell/menus.h"
#include "storage/data_file_names.h"
#include "storage/record_file.h"

namespace videoklub {

namespace {

constexpr std::string_view FarewellLine =
    "********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********";

// Where a file stands against a journal found at start-up: as the session loaded it, as its
// end of work saved it, cut short by that end of work writing it in place (the same file,
// neither old nor new, and its new contents in the journal), or changed by another hand.
enum class FileState { AsLoaded, AlreadySaved, WrittenInPart, Changed };

// The new contents of the file in the journal's last Contents entry for it that match what
// the end of work meant to write; empty when there is none.
std::optional<std::span<const std::uint8_t>> ContentsEntry(const JournalFound& found,
                                                           std::uint8_t id,
                                                           const FileContents& meant) {
    std::optional<std::span<const std::uint8_t>> contents;
    for (const JournalFound::Entry& entry : found.entries) {
        if (entry.kind != JournalEntryKind::Contents || entry.payload.empty() ||
            entry.payload[0] != id) {
            continue;
        }
        const auto bytes = std::span(entry.payload).subspan(1);
        if (ContentsOfBytes(bytes) == meant) {
            contents = bytes;
        }
    }
    return contents;
}

// The files are told apart by their contents alone: the same bytes are the same file, whichever
// inode holds them now (a copy put back after a crash keeps the session's work). Only a file
// written in part must still be the very file the session loaded, since only that one was
// being written.
FileState StateOf(const std::optional<FileIdentity>& now, bool loadedWhole,
                  const FileIdentity& loaded, const std::optional<EndOfWorkEntry>& end, bool films,
                  bool haveContents) {
    if (!now) {
        return FileState::Changed;
    }
    if (loadedWhole && ContentsOf(*now) == ContentsOf(loaded)) {
        return FileState::AsLoaded;
    }
    if (end && ContentsOf(*now) == (films ? end->films : end->members)) {
        return FileState::AlreadySaved;
    }
    if (end && haveContents && SamePlace(*now, loaded)) {
        return FileState::WrittenInPart;
    }
    return FileState::Changed;
}

// The records a save in place writes, handed to the journal as one Contents entry before the
// file's first byte is overwritten; the size and hash of those records, taken as they went to
// the journal, or empty when the journal could not take them.
std::optional<FileContents> JournalContents(SessionJournal& journal, std::uint8_t id,
                                            const Club& club) {
    PassingContents contents;
    const auto encoded = [&](const SessionJournal::PayloadSink& put,
                             std::span<const std::uint8_t> record) {
        contents.Add(record);
        put(record);
    };
    bool written = false;
    if (id == FilmContentsId) {
        written = journal.AppendInPieces(JournalEntryKind::Contents,
                                         1 + std::uint64_t{FilmTableSize} * FilmRecordSize,
                                         [&](const SessionJournal::PayloadSink& put) {
                                             put(std::span(&id, 1));
                                             std::array<std::uint8_t, FilmRecordSize> record;
                                             for (const Film& film : club.films) {
                                                 EncodeFilmRecord(film, record);
                                                 encoded(put, record);
                                             }
                                         });
    } else {
        std::uint64_t size = 0;
        for (const MemberNode* node = club.members.head; node != nullptr; node = node->next) {
            size += MemberRecordSize;
        }
        written = journal.AppendInPieces(JournalEntryKind::Contents, 1 + size,
                                         [&](const SessionJournal::PayloadSink& put) {
                                             put(std::span(&id, 1));
                                             std::array<std::uint8_t, MemberRecordSize> record;
                                             for (const MemberNode* node = club.members.head;
                                                  node != nullptr; node = node->next) {
                                                 EncodeMemberRecord(node->member, record);
                                                 encoded(put, record);
                                             }
                                         });
    }
    return written ? std::optional(contents.Value()) : std::nullopt;
}

// The club part as the contents of a file the end of work meant to write hold it.
void TakeFilmContents(std::span<const std::uint8_t> bytes, FilmTable& films) {
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        DecodeFilmRecord(std::span<const std::uint8_t, FilmRecordSize>(
                             bytes.data() + slot * FilmRecordSize, FilmRecordSize),
                         films[slot]);
    }
}

void TakeMemberContents(std::span<const std::uint8_t> bytes, MemberList& members) {
    // The file holds the head first: the last record is pushed first.
    for (std::size_t k = bytes.size() / MemberRecordSize; k-- > 0;) {
        OwnedMemberNode node = NewMemberNode();
        DecodeMemberRecord(std::span<const std::uint8_t, MemberRecordSize>(
                               bytes.data() + k * MemberRecordSize, MemberRecordSize),
                           node->member);
        PushMember(members, std::move(node));
    }
}

// The folder the journal lies in: the claimed member file's, reached through the claim (as
// the program's own files beside a data file are: never through a link, with the folder's
// identity), or, without a claim that holds a file, the data folder opened by its path.
const Folder& JournalFolder(Club& club) {
    const FileClaim& claim = club.memberFile.Claim();
    club.journal.file.UseFolder(claim.Held() ? &claim.DataFolder() : nullptr);
    return club.journal.file.JournalFolder();
}

void KeepAside(Club& club, std::ostream& error, std::string_view why) {
    std::string aside = KeepJournalAside(JournalFolder(club));
    if (!aside.empty()) {
        aside = PathInFolder(club.folder, aside);
    }
    if (aside.empty()) {
        club.journalPlaceTaken = true;
        error << "videoklub: the journal of an earlier session was not applied (" << why
              << "); it could not be renamed and stays as "
              << PathInFolder(club.folder, JournalFileName)
              << ", so this session keeps no journal\n";
    } else {
        error << "videoklub: the journal of an earlier session was not applied (" << why
              << "); it is kept as " << aside << "\n";
    }
    error.flush();
}

}  // namespace

void ClaimDataFiles(Club& club) {
    ClaimFilmFile(club.filmFile);
    ClaimMemberFile(club.memberFile);
}

void FinishEarlierSession(Club& club, std::ostream& error) {
    const JournalFound found = ReadJournal(JournalFolder(club));
    if (found.state == JournalFound::State::None) {
        return;
    }
    if (found.state == JournalFound::State::Unusable) {
        KeepAside(club, error, found.why);
        return;
    }
    std::optional<EndOfWorkEntry> end;
    for (const JournalFound::Entry& entry : found.entries) {
        if (entry.kind == JournalEntryKind::EndOfWork) {
            end = DecodeEndOfWork(entry.payload);
            if (!end) {
                KeepAside(club, error, "it is damaged");
                return;
            }
        }
    }
    // The files are read once, through the claims, and their identities taken as they are
    // read; a missing or unreadable file ends the start there, and the journal waits for it.
    // A record cut short ends only the load: the end of work may have been writing the file in
    // place.
    const auto empty = [&club] {
        club.films = FilmTable{};
        ClearMembers(club.members);
    };
    const bool filmsWhole = LoadFilmsAsFound(club.films, club.filmFile);
    const bool membersWhole = LoadMembersAsFound(club.members, club.memberFile);
    const auto filmContents = end ? ContentsEntry(found, FilmContentsId, end->films) : std::nullopt;
    const auto memberContents =
        end ? ContentsEntry(found, MemberContentsId, end->members) : std::nullopt;
    const FileState filmState = StateOf(club.filmFile.LoadedIdentity(), filmsWhole, found.films,
                                        end, true, filmContents.has_value());
    const FileState memberState = StateOf(club.memberFile.LoadedIdentity(), membersWhole,
                                          found.members, end, false, memberContents.has_value());
    if (filmState == FileState::Changed || memberState == FileState::Changed) {
        empty();
        KeepAside(club, error, "the data files have changed since it was written");
        return;
    }
    // The club itself takes the replay, through the claims it holds, and is emptied again for
    // the start to load the files just saved. A file already saved is not needed; one the end
    // of work was writing in place when it was cut short is written again from the new
    // contents the journal holds.
    const bool filmsAsLoaded = filmState == FileState::AsLoaded;
    const bool membersAsLoaded = memberState == FileState::AsLoaded;
    const bool filmsInPart = filmState == FileState::WrittenInPart;
    const bool membersInPart = memberState == FileState::WrittenInPart;
    if (!filmsAsLoaded) {
        club.films = FilmTable{};
    }
    if (!membersAsLoaded) {
        ClearMembers(club.members);
    }
    if (filmsInPart) {
        TakeFilmContents(*filmContents, club.films);
    }
    if (membersInPart) {
        TakeMemberContents(*memberContents, club.members);
    }
    for (const JournalFound::Entry& entry : found.entries) {
        if (entry.kind != JournalEntryKind::Command) {
            continue;
        }
        const auto steps = DecodeJournalSteps(entry.payload);
        if (!steps || !ApplySteps(*steps, filmsAsLoaded ? &club.films : nullptr,
                                  membersAsLoaded ? &club.members : nullptr)) {
            empty();
            KeepAside(club, error, "it does not fit the data files");
            return;
        }
    }
    JournalFolder(club);
    club.journal.file.Resume(found);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SaveClub(club, BackupDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
             filmsAsLoaded || filmsInPart ? std::nullopt : std::optional(end->films),
             membersAsLoaded || membersInPart ? std::nullopt : std::optional(end->members));
    empty();
}

void StartUp(Club& club) {
    LoadFilms(club.films, club.filmFile);
    LoadMembers(club.members, club.memberFile);
    if (!club.journalPlaceTaken) {
        JournalFolder(club);
        StartJournal(club.journal, club.films, club.members, club.filmFile.LoadedIdentity(),
                     club.memberFile.LoadedIdentity());
    }
}

void SaveClub(Club& club, BackupDate today, std::optional<FileContents> filmsSaved,
              std::optional<FileContents> membersSaved) {
    DayBackups backups(club.folder, today);
    const bool saveFilms = !filmsSaved;
    const bool saveMembers = !membersSaved;
    if (saveFilms) {
        PrepareFilmSave(club.filmFile, backups.KeeperFor(FilmFileName));
    }
    if (saveMembers) {
        PrepareMemberSave(club.members, club.memberFile, backups.KeeperFor(MemberFileName));
    }
    const bool filmsInPlace = saveFilms && club.filmFile.SavesInPlace();
    const bool membersInPlace = saveMembers && club.memberFile.SavesInPlace();
    SessionJournal& journal = club.journal.file;
    const bool journaled = journal.Open();
    const bool heldSession = journal.HoldsEverything();
    // A file written in place is crash-safe only with its new contents on the disk before its
    // first byte is overwritten: they go to the journal first, and their hash with them. A
    // journal that holds the session keeps it when the save is refused, so nothing is lost by
    // refusing: without these entries a save cut short between the files, or in the middle of
    // a file written in place, could not be finished.
    bool written = true;
    std::optional<FileContents> films = filmsSaved;
    std::optional<FileContents> members = membersSaved;
    if (journaled && filmsInPlace) {
        films = JournalContents(journal, FilmContentsId, club);
        written = films.has_value();
    }
    if (journaled && written && membersInPlace) {
        members = JournalContents(journal, MemberContentsId, club);
        written = members.has_value();
    }
    // A file that is replaced is written whole beside the old one, its hash taken as it is
    // written; the old files keep their places until the journal knows what both saves wrote.
    if (saveFilms && !filmsInPlace) {
        films = WriteFilmSave(club.films, club.filmFile);
    }
    if (saveMembers && !membersInPlace) {
        members = WriteMemberSave(club.members, club.memberFile);
    }
    // From this entry on, a start after a kill finds each file either as loaded or as saved,
    // and tells which by its contents: it saves only those still as loaded, so nothing is
    // done twice and no file gets another save's contents.
    if (journaled && written) {
        written = journal.Append(JournalEntryKind::EndOfWork, EncodeEndOfWork({*films, *members}));
    }
    if (journaled && !written && heldSession) {
        IoErrorStop(IoErrorNumber(journal.FailureError()), CodeLocation{JournalFileId, WriteStep});
    }
    if (filmsInPlace) {
        WriteFilmSave(club.films, club.filmFile);
    }
    if (saveFilms) {
        PutFilmSaveInPlace(club.filmFile);
    }
    if (membersInPlace) {
        WriteMemberSave(club.members, club.memberFile);
    }
    if (saveMembers) {
        PutMemberSaveInPlace(club.memberFile);
    }
    journal.Remove();
    backups.DropOldDays();
    club.backupProblem = backups.Problem();
}

void ShutDown(Console& console, Club& club) {
    // A break now would end the program with "^C", which tells the operator nothing was saved.
    console.EndBreaks();
    const CalendarDate today = console.TodayDate();
    SaveClub(club, BackupDate{today.year, today.month, today.day});
    console.ClearWindow();
    console.WriteText(FarewellLine);
    console.EndLine();
}

void RunClub(Console& console, Club& club) {
    StartUp(club);
    try {
        MainMenu(console, club.films, club.members,
                 [&club] { JournalCommand(club.journal, club.films); });
    } catch (const ProgramStop& stop) {
        // The break ends the work without saving, and the session's journal goes with it.
        if (stop.operatorBreak) {
            club.journal.file.Remove();
        }
        throw;
    }
    ShutDown(console, club);
}

void RunProgram(Console& console, const std::string& folder) {
    Club club(folder);
    ClaimDataFiles(club);
    FinishEarlierSession(club, std::cerr);
    RunClub(console, club);
}

std::string JournalFailureLine(const Club& club) {
    if (!club.journal.file.Failed()) {
        return "";
    }
    return "videoklub: the session's journal " + club.journal.file.Path() +
           " could not be written (" + club.journal.file.Failure() +
           "); the session ran without a journal\n";
}

}  // namespace videoklub
