#include "shell/program.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "base/stops.h"
#include "shell/menus.h"
#include "storage/data_file_names.h"
#include "storage/folder_paths.h"
#include "storage/record_file.h"
#include "storage/storage_stops.h"

namespace videoklub {

namespace {

constexpr std::string_view FarewellLine =
    "********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********";

// Where a file stands against a journal found at start-up: as the session loaded it, as one of
// its ends of work saved it (a refused end of work is followed by more commands and another
// end of work), cut short by the last end of work writing it in place (the same file, neither
// old nor new, and its new contents in the journal), or changed by another hand.
enum class FileState { AsLoaded, AlreadySaved, WrittenInPart, Changed };

// A file's state, and the entry the commands to apply to it come after: the end of work whose
// contents it holds, or none (-1) for a file as loaded.
struct FilePlace {
    FileState state = FileState::Changed;
    std::ptrdiff_t after = -1;
    std::optional<FileContents> end;
};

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

struct EndAt {
    std::ptrdiff_t entry;
    EndOfWorkEntry end;
};

FilePlace PlaceOf(const FileIdentity& now, const FileIdentity& loaded,
                  const std::vector<EndAt>& ends, bool films, bool haveContents) {
    if (SameFileAndContents(now, loaded)) {
        return {FileState::AsLoaded, -1, std::nullopt};
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        const FileContents meant = films ? end->end.films : end->end.members;
        if (ContentsOf(now) == meant) {
            return {FileState::AlreadySaved, end->entry, meant};
        }
    }
    if (!ends.empty() && haveContents && now.device == loaded.device && now.inode == loaded.inode) {
        return {FileState::WrittenInPart, ends.back().entry,
                films ? ends.back().end.films : ends.back().end.members};
    }
    return {};
}

// The records a save writes, handed to the journal as one Contents entry.
bool JournalContents(SessionJournal& journal, std::uint8_t id, const Club& club) {
    if (id == FilmContentsId) {
        return journal.AppendInPieces(JournalEntryKind::Contents,
                                      1 + std::uint64_t{FilmTableSize} * FilmRecordSize,
                                      [&](const SessionJournal::PayloadSink& put) {
                                          put(std::span(&id, 1));
                                          std::array<std::uint8_t, FilmRecordSize> record;
                                          for (const Film& film : club.films) {
                                              EncodeFilmRecord(film, record);
                                              put(record);
                                          }
                                      });
    }
    std::uint64_t size = 0;
    for (const MemberNode* node = club.members.head; node != nullptr; node = node->next) {
        size += MemberRecordSize;
    }
    return journal.AppendInPieces(
        JournalEntryKind::Contents, 1 + size, [&](const SessionJournal::PayloadSink& put) {
            put(std::span(&id, 1));
            std::array<std::uint8_t, MemberRecordSize> record;
            for (const MemberNode* node = club.members.head; node != nullptr; node = node->next) {
                EncodeMemberRecord(node->member, record);
                put(record);
            }
        });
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

// A line for the operator about what the safety nets did.
void Notice(std::ostream& error, const std::string& line) {
    error << "videoklub: " << line << "\n";
    error.flush();
}

std::string JournalPath(const Club& club) {
    return AbsolutePath(PathInFolder(club.folder, JournalFileName));
}

std::string Commands(std::uint64_t n) {
    return n == 1 ? std::string("1 finished command") : std::to_string(n) + " finished commands";
}

void KeepAside(Club& club, std::ostream& error, std::string_view why) {
    std::string aside = KeepJournalAside(JournalFolder(club));
    if (!aside.empty()) {
        aside = PathInFolder(club.folder, aside);
    }
    if (aside.empty()) {
        club.journalPlaceTaken = true;
        Notice(error, "the journal of an earlier session was not applied (" + std::string(why) +
                          "); it could not be renamed and stays as " +
                          PathInFolder(club.folder, JournalFileName) +
                          ", so this session keeps no journal");
    } else {
        Notice(error, "the journal of an earlier session was not applied (" + std::string(why) +
                          "); it is kept as " + aside);
    }
}

// The start stops, and the journal waits as it is, when it could not be looked at: an error
// of the system (EIO, EMFILE, ENOSPC, ...) must never let a new session's journal take its
// place. The hint says that it waits and what to do.
[[noreturn]] void JournalWaitsStop(const std::string& path, std::uint16_t segment,
                                   std::uint16_t step, int systemError) {
    StopFile file;
    file.path = AbsolutePath(path);
    file.systemError = systemError;
    IoErrorStop(IoErrorNumber(systemError), CodeLocation{segment, step},
                WithCause(std::move(file), StorageCause::JournalWaits));
}

std::optional<FileIdentity> IdentifyForJournal(const std::string& name, std::uint16_t segment) {
    auto identity = IdentifyFile(name);
    // A file that is missing or may not be read is reported by the start's load, which it
    // stops before the session's journal is begun.
    if (!identity && errno != ENOENT && errno != ENOTDIR && errno != EACCES && errno != EPERM) {
        JournalWaitsStop(name, segment, OpenForReadingStep, errno);
    }
    return identity;
}

// Refusals of a save that leave the files as they were and come from the disk or the system
// rather than from the files: no room, a file size limit, a read-only file system.
bool RoomOrSystemRefusal(const ProgramStop& stop) {
    return stop.status == IncompleteWriteError || stop.status == WriteProtectedError;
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
    if (found.state == JournalFound::State::Unreadable) {
        JournalWaitsStop(PathInFolder(club.folder, JournalFileName), JournalFileId,
                         found.opening ? OpenForReadingStep : ReadStep, found.systemError);
    }
    if (found.state == JournalFound::State::Unusable) {
        KeepAside(club, error, found.why);
        return;
    }
    const auto films = IdentifyForJournal(club.filmFile.FileName(), FilmFileId);
    const auto members = IdentifyForJournal(club.memberFile.FileName(), MemberFileId);
    if (!films || !members) {
        return;  // the start reports the file; the journal waits for it
    }
    std::vector<EndAt> ends;
    std::uint64_t commands = 0;
    for (std::size_t k = 0; k < found.entries.size(); ++k) {
        const JournalFound::Entry& entry = found.entries[k];
        commands += entry.kind == JournalEntryKind::Command ? 1 : 0;
        if (entry.kind == JournalEntryKind::EndOfWork) {
            const auto end = DecodeEndOfWork(entry.payload);
            if (!end) {
                KeepAside(club, error, "it is damaged");
                return;
            }
            ends.push_back({static_cast<std::ptrdiff_t>(k), *end});
        }
    }
    const auto filmContents =
        ends.empty() ? std::nullopt : ContentsEntry(found, FilmContentsId, ends.back().end.films);
    const auto memberContents =
        ends.empty() ? std::nullopt
                     : ContentsEntry(found, MemberContentsId, ends.back().end.members);
    const FilePlace filmPlace = PlaceOf(*films, found.films, ends, true, filmContents.has_value());
    const FilePlace memberPlace =
        PlaceOf(*members, found.members, ends, false, memberContents.has_value());
    const std::string damage =
        found.damagedEntry == 0
            ? std::string()
            : "it is damaged at its entry " + std::to_string(found.damagedEntry) + ", and ";
    if (filmPlace.state == FileState::Changed || memberPlace.state == FileState::Changed) {
        KeepAside(club, error, damage + "the data files have changed since it was written");
        return;
    }
    // A damaged entry that is not a torn last one: the entries before it are applied, and the
    // journal as it was found is kept aside, so that what was not applied is not lost. When no
    // copy can be made, it is not applied at all and kept aside itself.
    std::string damagedCopy;
    if (found.damagedEntry != 0) {
        damagedCopy = CopyJournalAside(JournalFolder(club));
        if (damagedCopy.empty()) {
            KeepAside(club, error,
                      "it is damaged at its entry " + std::to_string(found.damagedEntry));
            return;
        }
    }
    // The club itself takes the replay, through the claims it holds, and is emptied again for
    // the start to load the files just saved. A file as loaded or as an end of work saved it is
    // loaded; one written in part takes the new contents the journal holds; then each takes
    // the commands that came after the point it stands at.
    const auto empty = [&club] {
        club.films = FilmTable{};
        ClearMembers(club.members);
    };
    if (filmPlace.state == FileState::WrittenInPart) {
        TakeFilmContents(*filmContents, club.films);
    } else {
        LoadFilms(club.films, club.filmFile);
    }
    if (memberPlace.state == FileState::WrittenInPart) {
        TakeMemberContents(*memberContents, club.members);
    } else {
        LoadMembers(club.members, club.memberFile);
    }
    bool filmsChanged = false;
    bool membersChanged = false;
    for (std::size_t k = 0; k < found.entries.size(); ++k) {
        const JournalFound::Entry& entry = found.entries[k];
        if (entry.kind != JournalEntryKind::Command) {
            continue;
        }
        const auto at = static_cast<std::ptrdiff_t>(k);
        const bool toFilms = at > filmPlace.after;
        const bool toMembers = at > memberPlace.after;
        filmsChanged = filmsChanged || toFilms;
        membersChanged = membersChanged || toMembers;
        const auto steps = DecodeJournalSteps(entry.payload);
        if (!steps || !ApplySteps(*steps, toFilms ? &club.films : nullptr,
                                  toMembers ? &club.members : nullptr)) {
            empty();
            if (!damagedCopy.empty()) {
                JournalFolder(club).Remove(damagedCopy);
            }
            KeepAside(club, error, damage + "it does not fit the data files");
            return;
        }
    }
    JournalFolder(club);
    club.journal.file.Resume(found);
    // A file that already holds what is to be saved is not written again.
    const auto saved = [](const FilePlace& place, bool changed) {
        return place.state == FileState::AlreadySaved && !changed ? place.end : std::nullopt;
    };
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    try {
        SaveClub(club, BackupDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
                 saved(filmPlace, filmsChanged), saved(memberPlace, membersChanged));
    } catch (const ProgramStop& stop) {
        if (!RoomOrSystemRefusal(stop)) {
            throw;
        }
        // The work stays in the club and in its journal, which goes on growing with the
        // session's own commands; key 3 tries both saves again.
        club.recoveredUnsaved = true;
        Notice(error, "the work of an earlier session (" + Commands(commands) +
                          ") could not be saved at this start (" + stop.report +
                          (stop.file.systemError != 0
                               ? std::string(" ") + std::strerror(stop.file.systemError)
                               : std::string()) +
                          "): it is in this session, and its journal " + JournalPath(club) +
                          " keeps it; key 3 saves it once the disk has room or the file size "
                          "limit is raised");
    }
    if (!damagedCopy.empty()) {
        const std::string aside = PathInFolder(club.folder, damagedCopy);
        const std::uint64_t before = found.damagedEntry - 1;
        Notice(error, "the journal of an earlier session is damaged at its entry " +
                          std::to_string(found.damagedEntry) + ": the " + std::to_string(before) +
                          (before == 1 ? " entry" : " entries") + " before it were " +
                          (club.recoveredUnsaved ? "taken into this session" : "saved") +
                          ", and the " + std::to_string(found.entriesNotRead) +
                          (found.entriesNotRead == 1 ? " entry" : " entries") +
                          " from there on were not applied; it is kept as " + aside);
    }
    if (!club.recoveredUnsaved) {
        empty();
    }
}

void StartUp(Club& club) {
    if (club.recoveredUnsaved) {
        // The club holds an earlier session's work its start could not save, and the journal
        // found goes on with this session's commands.
        club.journal.films = club.films;
        club.journal.watch.Clear();
        club.members.watch = &club.journal.watch;
        return;
    }
    LoadFilms(club.films, club.filmFile);
    LoadMembers(club.members, club.memberFile);
    if (!club.journalPlaceTaken) {
        JournalFolder(club);
        StartJournal(club.journal, club.films, club.members, club.filmFile.FileName(),
                     club.memberFile.FileName());
    }
}

void SaveClub(Club& club, BackupDate today, std::optional<FileContents> filmsSaved,
              std::optional<FileContents> membersSaved) {
    DayBackups backups(club.folder, today);
    if (!filmsSaved) {
        PrepareFilmSave(club.filmFile, backups.KeeperFor(FilmFileName));
    }
    if (!membersSaved) {
        PrepareMemberSave(club.members, club.memberFile, backups.KeeperFor(MemberFileName));
    }
    SessionJournal& journal = club.journal.file;
    if (journal.Open()) {
        const bool heldSession = journal.HoldsEverything();
        const EndOfWorkEntry end{filmsSaved ? *filmsSaved : FilmSaveContents(club.films),
                                 membersSaved ? *membersSaved : MemberSaveContents(club.members)};
        // A file written in place is crash-safe only with its new contents on the disk before
        // its first byte is overwritten. A journal that holds the session keeps it when the
        // save is refused, so nothing is lost by refusing: without these entries a save cut
        // short between the files, or in the middle of a file written in place, could not be
        // finished.
        const bool written = (filmsSaved || !club.filmFile.SavesInPlace() ||
                              JournalContents(journal, FilmContentsId, club)) &&
                             (membersSaved || !club.memberFile.SavesInPlace() ||
                              JournalContents(journal, MemberContentsId, club)) &&
                             journal.Append(JournalEntryKind::EndOfWork, EncodeEndOfWork(end));
        if (!written && heldSession) {
            IoErrorStop(IoErrorNumber(journal.FailureError()),
                        CodeLocation{JournalFileId, WriteStep});
        }
    }
    if (!filmsSaved) {
        FinishFilmSave(club.films, club.filmFile);
    }
    if (!membersSaved) {
        FinishMemberSave(club.members, club.memberFile);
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
