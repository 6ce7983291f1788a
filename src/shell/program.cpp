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

struct EndAt {
    std::ptrdiff_t entry;
    EndOfWorkEntry end;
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

// The folder the journal lies in: the folder the member file's name lies in, reached through
// the claim (as the program's own files beside a data file are: never through a link, with
// the folder's identity), so that each club folder keeps a journal of its own even where its
// member file links to one another folder shares; without a claim that holds a file, the data
// folder opened by its path.
const Folder& JournalFolder(Club& club) {
    const FileClaim& claim = club.memberFile.Claim();
    club.journal.file.UseFolder(claim.Held() ? &claim.NamedFolder() : nullptr);
    const FileClaim& films = club.filmFile.Claim();
    club.journal.file.AlsoHolds(films.Held() ? &films.DataFolder() : nullptr);
    return club.journal.file.JournalFolder();
}

// The two claimed data files' sizes together, which bound the journal's.
std::uint64_t DataFileBytes(const Club& club) {
    std::uint64_t bytes = 0;
    for (const FileClaim* claim : {&club.filmFile.Claim(), &club.memberFile.Claim()}) {
        if (claim->Held()) {
            bytes += static_cast<std::uint64_t>(claim->FileStatus().st_size);
        }
    }
    return bytes;
}

// Today by the system's clock, for the saves and backups made before the terminal is taken.
BackupDate TodayDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return BackupDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// A line for the operator about what the safety nets did, said at once and after the end.
void Notice(Club& club, const std::string& line) {
    club.notices += "videoklub: " + line + "\n";
}

std::string JournalPath(const Club& club) {
    return AbsolutePath(PathInFolder(club.folder, JournalFileName));
}

std::string Counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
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

// Refusals of a save that leave the files as they were and come from the disk or the system
// rather than from the files: no room, a file size limit, a read-only file system.
bool RoomOrSystemRefusal(const ProgramStop& stop) {
    return stop.status == IncompleteWriteError || stop.status == WriteProtectedError;
}

void KeepAside(Club& club, std::string_view why) {
    std::string aside = KeepJournalAside(JournalFolder(club));
    if (!aside.empty()) {
        aside = PathInFolder(club.folder, aside);
    }
    if (aside.empty()) {
        club.journalPlaceTaken = true;
        club.notices += "videoklub: the journal of an earlier session was not applied (" +
                        std::string(why) + "); it could not be renamed and stays as " +
                        AbsolutePath(PathInFolder(club.folder, JournalFileName)) +
                        ", so this session keeps no journal\n";
    } else {
        club.notices += "videoklub: the journal of an earlier session was not applied (" +
                        std::string(why) + "); it is kept as " + AbsolutePath(aside) +
                        ", and the data files hold nothing of its work\n";
    }
}

// What a start does with a journal it finds beside the data files.
struct Judgement {
    enum class Verdict {
        None,      // no journal
        Remove,    // a session that finished no changing command and began no end of work
        Waits,     // a data file is missing or unreadable: the start reports it
        SetAside,  // not this program's, damaged, or written on other files
        Apply,
    };
    Verdict verdict = Verdict::None;
    std::string why;
    std::uint64_t commands = 0;
    // The last end of work, and every one with its entry.
    std::optional<EndOfWorkEntry> end;
    std::vector<EndAt> ends;
    FilePlace filmPlace;
    FilePlace memberPlace;
    std::optional<std::span<const std::uint8_t>> filmContents;
    std::optional<std::span<const std::uint8_t>> memberContents;
    // Waits for an error of the system while the journal or a data file was read (0 for
    // none): the file, the code location's segment and step, and the error.
    int waitError = 0;
    std::string waitPath;
    std::uint16_t waitSegment = 0;
    std::uint16_t waitStep = 0;
};

// The identity of a data file for the journal; empty when it cannot be read. A file that is
// missing or may not be read is left for the start's load to report (which stops before the
// session's journal is begun); any other error makes the journal wait.
std::optional<FileIdentity> IdentifyForJournal(const std::string& name, std::uint16_t segment,
                                               Judgement& judgement) {
    auto identity = IdentifyFile(name);
    if (!identity && errno != ENOENT && errno != ENOTDIR && errno != EACCES && errno != EPERM &&
        judgement.waitError == 0) {
        judgement.waitError = errno;
        judgement.waitPath = name;
        judgement.waitSegment = segment;
        judgement.waitStep = OpenForReadingStep;
    }
    return identity;
}

// Judged on the files as they are now; the contents found point into `found`.
Judgement Judge(const Club& club, const JournalFound& found) {
    Judgement judgement;
    using Verdict = Judgement::Verdict;
    if (found.state == JournalFound::State::None) {
        return judgement;
    }
    if (found.state == JournalFound::State::Unreadable) {
        judgement.verdict = Verdict::Waits;
        judgement.waitError = found.systemError;
        judgement.waitPath = PathInFolder(club.folder, JournalFileName);
        judgement.waitSegment = JournalFileId;
        judgement.waitStep = found.opening ? OpenForReadingStep : ReadStep;
        return judgement;
    }
    if (found.state == JournalFound::State::Unusable) {
        judgement.verdict = Verdict::SetAside;
        judgement.why = found.why;
        return judgement;
    }
    for (std::size_t k = 0; k < found.entries.size(); ++k) {
        const JournalFound::Entry& entry = found.entries[k];
        if (entry.kind == JournalEntryKind::Command) {
            ++judgement.commands;
        } else if (entry.kind == JournalEntryKind::EndOfWork) {
            judgement.end = DecodeEndOfWork(entry.payload);
            if (!judgement.end) {
                judgement.verdict = Verdict::SetAside;
                judgement.why = "it is damaged";
                return judgement;
            }
            judgement.ends.push_back({static_cast<std::ptrdiff_t>(k), *judgement.end});
        }
    }
    // Neither file is written before the end of work's record is on the disk, so without it
    // and without a command there is nothing to finish; a damaged entry may have been one.
    if (judgement.commands == 0 && !judgement.end && found.damagedEntry == 0) {
        judgement.verdict = Verdict::Remove;
        return judgement;
    }
    const auto films = IdentifyForJournal(club.filmFile.FileName(), FilmFileId, judgement);
    const auto members = IdentifyForJournal(club.memberFile.FileName(), MemberFileId, judgement);
    if (!films || !members) {
        judgement.verdict = Verdict::Waits;
        return judgement;
    }
    const auto& end = judgement.end;
    judgement.filmContents = end ? ContentsEntry(found, FilmContentsId, end->films) : std::nullopt;
    judgement.memberContents =
        end ? ContentsEntry(found, MemberContentsId, end->members) : std::nullopt;
    judgement.filmPlace =
        PlaceOf(*films, found.films, judgement.ends, true, judgement.filmContents.has_value());
    judgement.memberPlace = PlaceOf(*members, found.members, judgement.ends, false,
                                    judgement.memberContents.has_value());
    if (judgement.filmPlace.state == FileState::Changed ||
        judgement.memberPlace.state == FileState::Changed) {
        judgement.verdict = Verdict::SetAside;
        judgement.why =
            (found.damagedEntry == 0
                 ? std::string()
                 : "it is damaged at its entry " + std::to_string(found.damagedEntry) + ", and ") +
            "the data files have changed since it was written";
        return judgement;
    }
    judgement.verdict = Verdict::Apply;
    return judgement;
}

void NoteSaved(Club& club, const Judgement& judgement) {
    const std::string files = AbsolutePath(PathInFolder(club.folder, FilmFileName)) + " and " +
                              AbsolutePath(PathInFolder(club.folder, MemberFileName));
    const std::uint64_t n = judgement.commands;
    if (judgement.end) {
        club.notices +=
            n == 1 ? "videoklub: the end of work of an earlier session was cut short; its save, "
                     "with 1 finished command, was finished in " +
                         files + "\n"
                   : "videoklub: the end of work of an earlier session was cut short; its save, "
                     "with " +
                         std::to_string(n) + " finished commands, was finished in " + files + "\n";
    } else {
        club.notices += n == 1 ? "videoklub: an earlier session ended before its work was saved; "
                                 "its 1 finished command was saved in " +
                                     files + "\n"
                               : "videoklub: an earlier session ended before its work was saved; "
                                 "its " +
                                     std::to_string(n) + " finished commands were saved in " +
                                     files + "\n";
    }
}

}  // namespace

void ClaimDataFiles(Club& club) {
    ClaimFilmFile(club.filmFile);
    ClaimMemberFile(club.memberFile);
}

void FinishEarlierSession(Club& club) {
    const JournalFound found = ReadJournal(JournalFolder(club), DataFileBytes(club));
    const Judgement judgement = Judge(club, found);
    switch (judgement.verdict) {
        case Judgement::Verdict::None:
            return;
        case Judgement::Verdict::Waits:
            if (judgement.waitError != 0) {
                JournalWaitsStop(judgement.waitPath, judgement.waitSegment, judgement.waitStep,
                                 judgement.waitError);
            }
            return;  // the start reports the file; the journal waits for it
        case Judgement::Verdict::SetAside:
            KeepAside(club, judgement.why);
            return;
        case Judgement::Verdict::Remove:
            // Nothing was done: the files and their backups stay as they are.
            JournalFolder(club);
            club.journal.file.Resume(found);
            club.journal.file.Remove();
            return;
        case Judgement::Verdict::Apply:
            break;
    }
    // A damaged entry that is not a torn last one: the entries before it are applied, and the
    // journal as it was found is kept aside, so that what was not applied is not lost. When no
    // copy can be made, it is not applied at all and kept aside itself.
    std::string damagedCopy;
    if (found.damagedEntry != 0 && judgement.commands == 0 && judgement.ends.empty()) {
        KeepAside(club, "it is damaged at its entry " + std::to_string(found.damagedEntry));
        return;  // nothing before the damage to apply
    }
    if (found.damagedEntry != 0) {
        damagedCopy = CopyJournalAside(JournalFolder(club));
        if (damagedCopy.empty()) {
            KeepAside(club, "it is damaged at its entry " + std::to_string(found.damagedEntry));
            return;
        }
    }
    // The club itself takes the replay, through the claims it holds, and is emptied again for
    // the start to load the files just saved. A file as loaded or as an end of work saved it is
    // loaded; one written in part takes the new contents the journal holds; then each takes
    // the commands that came after the point it stands at.
    const FilePlace& filmPlace = judgement.filmPlace;
    const FilePlace& memberPlace = judgement.memberPlace;
    const auto empty = [&club] {
        club.films = FilmTable{};
        ClearMembers(club.members);
    };
    if (filmPlace.state == FileState::WrittenInPart) {
        TakeFilmContents(*judgement.filmContents, club.films);
    } else {
        LoadFilms(club.films, club.filmFile);
    }
    if (memberPlace.state == FileState::WrittenInPart) {
        TakeMemberContents(*judgement.memberContents, club.members);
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
            KeepAside(club, "it does not fit the data files");
            return;
        }
    }
    JournalFolder(club);
    club.journal.file.Resume(found);
    // The room for the save's entries and for this session's, should the save be refused.
    club.journal.members = MembersInList(club.members);
    club.journal.loadedMembers = found.members.size / MemberRecordSize;
    KeepSessionRoom(club.journal);
    // A file that already holds what is to be saved is not written again.
    const auto saved = [](const FilePlace& place, bool changed) {
        return place.state == FileState::AlreadySaved && !changed ? place.end : std::nullopt;
    };
    try {
        SaveClub(club, TodayDate(), saved(filmPlace, filmsChanged),
                 saved(memberPlace, membersChanged));
        NoteSaved(club, judgement);
    } catch (const ProgramStop& stop) {
        if (!RoomOrSystemRefusal(stop)) {
            throw;
        }
        // The work stays in the club and in its journal, which goes on growing with the
        // session's own commands; key 3 tries both saves again.
        club.recoveredUnsaved = true;
        club.recoveredMark = club.journal.file.Where();
        Notice(club, "the work of an earlier session (" +
                         Counted(judgement.commands, "finished command", "finished commands") +
                         ") could not be saved at this start (" + stop.report +
                         (stop.file.systemError != 0
                              ? std::string(" ") + std::strerror(stop.file.systemError)
                              : std::string()) +
                         "): it is in this session, and its journal " + JournalPath(club) +
                         " keeps it; key 3 saves it once the disk has room or the file size "
                         "limit is raised");
    }
    if (!damagedCopy.empty()) {
        const std::uint64_t before = found.damagedEntry - 1;
        Notice(club, "the journal of an earlier session is damaged at its entry " +
                         std::to_string(found.damagedEntry) + ": the " +
                         Counted(before, "entry", "entries") + " before it " +
                         (before == 1 ? "was " : "were ") +
                         (club.recoveredUnsaved ? "taken into this session" : "saved") +
                         ", and the " + Counted(found.entriesNotRead, "entry", "entries") +
                         " from there on " + (found.entriesNotRead == 1 ? "was" : "were") +
                         " not applied; it is kept as " +
                         AbsolutePath(PathInFolder(club.folder, damagedCopy)));
    }
    if (!club.recoveredUnsaved) {
        empty();
    }
}

void BeginSessionJournal(Club& club) {
    // With a file the claim does not hold (missing, or one the start will refuse), the load
    // reports it first.
    if (club.recoveredUnsaved || club.journalPlaceTaken || !club.filmFile.Claim().Held() ||
        !club.memberFile.Claim().Held()) {
        return;
    }
    JournalFolder(club);
    BeginJournal(club.journal, club.filmFile.FileName(), club.memberFile.FileName());
    const SessionJournal& journal = club.journal.file;
    if (journal.Failed()) {
        Notice(club, "this session keeps no journal: " + journal.Path() + " could not be made (" +
                         journal.Failure() +
                         "), so its work is saved only by key 3, and a save written in place "
                         "over a data file cannot be finished should it be cut short");
    } else if (journal.Begun() && journal.RoomFailure() != 0) {
        Notice(club, "the session's journal " + journal.Path() +
                         " could not take room ahead for the session's work (" +
                         std::strerror(journal.RoomFailure()) +
                         "), so a disk that fills during the session could stop it");
    }
}

void StartUp(Club& club) {
    if (club.recoveredUnsaved) {
        // The club holds an earlier session's work its start could not save, and the journal
        // found goes on with this session's commands.
        club.journal.films = club.films;
        club.journal.watch.Clear();
        club.members.watch = &club.journal.watch;
        club.started = true;
        return;
    }
    try {
        LoadFilms(club.films, club.filmFile);
        LoadMembers(club.members, club.memberFile);
    } catch (const ProgramStop&) {
        // A journal begun before the load holds nothing yet.
        club.journal.file.Remove();
        throw;
    }
    if (!club.journalPlaceTaken) {
        JournalFolder(club);
        StartJournal(club.journal, club.films, club.members, club.filmFile.FileName(),
                     club.memberFile.FileName());
    }
    club.started = true;
}

void SaveClub(Club& club, BackupDate today, std::optional<FileContents> filmsSaved,
              std::optional<FileContents> membersSaved) {
    DayBackups backups(club.folder, today);
    club.saveStage = Club::SaveStage::Checking;
    // The room the journal held for the commands and for the files' growth goes to the saves;
    // the room for its own entries of the end of work stays.
    club.journal.file.GiveBackRoom(EndOfWorkRoom(club.journal));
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
    club.saveStage = Club::SaveStage::WritingFilms;
    if (!filmsSaved) {
        FinishFilmSave(club.films, club.filmFile);
    }
    club.saveStage = Club::SaveStage::WritingMembers;
    if (!membersSaved) {
        FinishMemberSave(club.members, club.memberFile);
    }
    journal.Remove();
    club.saveStage = Club::SaveStage::Done;
    backups.DropOldDays();
    club.backupProblem = backups.Problem();
    if (!club.backupProblem.empty()) {
        club.notices += club.backupProblem + "\n";
    }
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
        // The break ends the work without saving, and the session's journal goes with it; an
        // earlier session's work its start could not save stays in the journal.
        if (stop.operatorBreak && club.recoveredUnsaved) {
            club.journal.file.CutBack(club.recoveredMark);
        } else if (stop.operatorBreak) {
            club.journal.file.Remove();
        }
        throw;
    }
    ShutDown(console, club);
}

int RunProgram(const ProgramFrame& frame, const std::string& folder) {
    Club club(folder);
    const int status = frame(
        [&club] {
            ClaimDataFiles(club);
            FinishEarlierSession(club);
            BeginSessionJournal(club);
            // Said at once as well as after the end: into a log of standard error in the order
            // things happened, and by a program that does not live to its end.
            std::cerr << club.notices << std::flush;
        },
        [&club](Console& console) { RunClub(console, club); },
        [&club](const ProgramStop& stop) {
            // Only the stops whose hints speak of the journal read it: never the heap stop,
            // which has no memory to spare.
            const bool aboutTheFiles =
                stop.status == FileNotFoundError || stop.status == AccessDeniedError ||
                stop.status == ShortReadError || stop.status == IncompleteWriteError;
            return StopHint(stop, aboutTheFiles ? HintContextFor(club, stop) : HintContext{});
        },
        [&club](const ProgramStop* stop) { return AfterLines(club, stop); });
    // The terminal is given back and the files are saved: the members' nodes go with the
    // process, nothing is freed that need not be. The claims of the data files are given up.
    club.members.head = nullptr;
    return status;
}

std::string JournalFailureLine(const Club& club) {
    if (!club.journal.file.Failed()) {
        if (club.journal.file.RoomFailure() == 0 || !club.journal.file.Open()) {
            return "";
        }
        // Kept all the same, but only as long as the disk had room for each entry.
        return "videoklub: the session's journal " + club.journal.file.Path() +
               " could not take room ahead for the session's work (" +
               std::strerror(club.journal.file.RoomFailure()) +
               "), so a disk that filled could have stopped it\n";
    }
    return "videoklub: the session's journal " + club.journal.file.Path() +
           " could not be written (" + club.journal.file.Failure() +
           "); the session ran without a journal\n";
}

HintContext HintContextFor(Club& club, const ProgramStop& stop) {
    HintContext context;
    context.filmsSaved = club.saveStage == Club::SaveStage::WritingMembers;
    context.changedNothing = club.started && club.journal.changingCommands == 0;
    const JournalFound found = ReadJournal(JournalFolder(club), DataFileBytes(club));
    const Judgement judgement = Judge(club, found);
    using Verdict = Judgement::Verdict;
    if (judgement.verdict != Verdict::Apply && judgement.verdict != Verdict::Waits &&
        !(judgement.verdict == Verdict::SetAside && found.state == JournalFound::State::Read)) {
        return context;
    }
    HintContext::Journal journal;
    journal.path = AbsolutePath(PathInFolder(club.folder, JournalFileName));
    journal.commands = judgement.commands;
    journal.next = judgement.verdict == Verdict::Apply ? HintContext::Journal::Next::Saves
                                                       : HintContext::Journal::Next::Waits;
    context.journal = journal;
    // The backup the operator may reach for, of the file the stop names.
    const bool films = stop.location.segment == FilmFileId;
    if (!films && stop.location.segment != MemberFileId) {
        return context;
    }
    const std::string backup =
        PathInFolder(club.folder, std::string(BackupFolderName) + "/" + BackupDayName(TodayDate()) +
                                      "/" + std::string(films ? FilmFileName : MemberFileName));
    if (const auto identity = IdentifyFile(backup)) {
        context.backup = HintContext::Backup{
            AbsolutePath(backup),
            ContentsOf(*identity) == ContentsOf(films ? found.films : found.members)};
    }
    return context;
}

std::string AfterLines(Club& club, const ProgramStop* stop) {
    std::string lines = club.notices + JournalFailureLine(club);
    if (stop != nullptr && club.recoveredUnsaved && !club.journal.file.Failed()) {
        lines +=
            "videoklub: the work of an earlier session that this start could not save is "
            "still kept in the journal " +
            JournalPath(club) + ", and the next start saves it\n";
    }
    // Keys from a file that ran out end the work as a script meant it: nothing more is said.
    if (stop == nullptr || stop->status != BreakStopStatus || stop->inputEnded || !club.started) {
        return lines;
    }
    const std::uint64_t n = club.journal.changingCommands;
    if (stop->operatorBreak) {
        if (n == 0) {
            return lines +
                   "videoklub: the break ended the work; the session had changed "
                   "nothing, and the data files are as it found them\n";
        }
        return lines + (n == 1 ? std::string("videoklub: the break ended the work without "
                                             "saving: the session's 1 finished command is not "
                                             "saved, and the data files are as it found them\n")
                               : "videoklub: the break ended the work without saving: the "
                                 "session's " +
                                     std::to_string(n) +
                                     " finished commands are not saved, and the data files "
                                     "are as it found them\n");
    }
    if (n == 0) {
        return lines +
               "videoklub: the work ended without the end of work; the session had "
               "changed nothing, and the data files are as it found them\n";
    }
    if (!club.journal.file.HoldsEverything()) {
        return lines +
               "videoklub: the work ended without the end of work, and the session's "
               "work is not saved: it had no journal to keep it\n";
    }
    const std::string journal = AbsolutePath(club.journal.file.Path());
    return lines + (n == 1 ? "videoklub: the work ended without the end of work; the "
                             "session's 1 finished command is kept in the journal " +
                                 journal + ", and the next start saves it in the data files\n"
                           : "videoklub: the work ended without the end of work; the "
                             "session's " +
                                 std::to_string(n) + " finished commands are kept in the journal " +
                                 journal + ", and the next start saves them in the data files\n");
}

}  // namespace videoklub
