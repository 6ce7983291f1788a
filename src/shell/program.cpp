#include "shell/program.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "base/messages.h"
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

// The files are told apart by their contents alone: the same bytes are the same file, whichever
// inode holds them now (a copy put back after a crash keeps the session's work). Only a file
// written in part must still be the very file the session loaded, since only that one was
// being written.
FilePlace PlaceOf(const FileIdentity& now, const FileIdentity& loaded,
                  const std::vector<EndAt>& ends, bool films, bool haveContents) {
    if (ContentsOf(now) == ContentsOf(loaded)) {
        return {FileState::AsLoaded, -1, std::nullopt};
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        const FileContents meant = films ? end->end.films : end->end.members;
        if (ContentsOf(now) == meant) {
            return {FileState::AlreadySaved, end->entry, meant};
        }
    }
    if (!ends.empty() && haveContents && SamePlace(now, loaded)) {
        return {FileState::WrittenInPart, ends.back().entry,
                films ? ends.back().end.films : ends.back().end.members};
    }
    return {};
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

// Why a damaged journal was not applied.
std::string DamagedAt(std::uint64_t entry) {
    // TRANSLATORS: the number of the damaged entry (its first is 1).
    return Filled(Translated("it is damaged at its entry %s"), {std::to_string(entry)});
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
        // TRANSLATORS: why the journal was not applied, and where it lies.
        club.notices += "videoklub: " +
                        Filled(Translated("the journal of an earlier session was not applied "
                                          "(%s); it could not be renamed and stays as %s, so this "
                                          "session keeps no journal"),
                               {why, AbsolutePath(PathInFolder(club.folder, JournalFileName))}) +
                        "\n";
    } else {
        // TRANSLATORS: why the journal was not applied, and where it is kept.
        club.notices += "videoklub: " +
                        Filled(Translated("the journal of an earlier session was not applied "
                                          "(%s); it is kept as %s, and the data files hold "
                                          "nothing of its work"),
                               {why, AbsolutePath(aside)}) +
                        "\n";
    }
}

// The identity of a claimed file as it is now, read once more through the claim (for a stop's
// hint, after the load); empty without a claim or when it cannot be read.
std::optional<FileIdentity> IdentityNow(const FileClaim& claim) {
    if (!claim.Held()) {
        return std::nullopt;
    }
    const UniqueFd fd(claim.Reopen(O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return fd.Valid() ? IdentityOfOpenFile(fd.Get()) : std::nullopt;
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

// Judged first on the journal alone (Apply then means only that the files are to be looked
// at), then on the files' identities as they are now, where the journal leaves it to them (an
// empty identity: a file that could not be read); the contents found point into `found`.
Judgement JudgeJournal(const Club& club, const JournalFound& found) {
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
                judgement.why = Translated("it is damaged");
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
    judgement.verdict = Verdict::Apply;
    return judgement;
}

void JudgeFiles(Judgement& judgement, const JournalFound& found,
                const std::optional<FileIdentity>& films,
                const std::optional<FileIdentity>& members) {
    using Verdict = Judgement::Verdict;
    if (judgement.verdict != Verdict::Apply) {
        return;
    }
    if (!films || !members) {
        judgement.verdict = Verdict::Waits;
        return;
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
        judgement.why = found.damagedEntry == 0
                            ? Translated("the data files have changed since it was written")
                            // TRANSLATORS: the number of the damaged entry (its first is 1).
                            : Filled(Translated("it is damaged at its entry %s, and the data "
                                                "files have changed since it was written"),
                                     {std::to_string(found.damagedEntry)});
    }
}

void NoteSaved(Club& club, const Judgement& judgement) {
    const std::string films = AbsolutePath(PathInFolder(club.folder, FilmFileName));
    const std::string members = AbsolutePath(PathInFolder(club.folder, MemberFileName));
    const std::uint64_t n = judgement.commands;
    // TRANSLATORS: the number of commands, then the paths of the two data files.
    club.notices +=
        "videoklub: " +
        Filled(judgement.end ? TranslatedPlural("the end of work of an earlier session was cut "
                                                "short; its save, with %s finished command, was "
                                                "finished in %s and %s",
                                                "the end of work of an earlier session was cut "
                                                "short; its save, with %s finished commands, "
                                                "was finished in %s and %s",
                                                n)
                             : TranslatedPlural("an earlier session ended before its work was "
                                                "saved; its %s finished command was saved in %s "
                                                "and %s",
                                                "an earlier session ended before its work was "
                                                "saved; its %s finished commands were saved in "
                                                "%s and %s",
                                                n),
               {std::to_string(n), films, members}) +
        "\n";
}

// The loads of a start that found a journal. A file that is missing or may not be read stops
// the start as any start's load does (the journal waits for it, and the hint says so); any
// other error of the system while a file is read for its identity (EIO, EMFILE, ...) stops it
// with the journal's own hint: it waits, nothing was changed.
void LoadAsFound(Club& club) {
    try {
        LoadFilmsAsFound(club.films, club.filmFile);
        LoadMembersAsFound(club.members, club.memberFile);
    } catch (const ProgramStop& stop) {
        const int error = stop.file.systemError;
        if (error == 0 || error == ENOENT || error == ENOTDIR || error == EACCES ||
            error == EPERM) {
            throw;
        }
        const bool films = stop.location.segment == FilmFileId;
        JournalWaitsStop(films ? club.filmFile.FileName() : club.memberFile.FileName(),
                         films ? FilmFileId : MemberFileId, stop.location.offset, error);
    }
}

}  // namespace

void ClaimDataFiles(Club& club) {
    ClaimFilmFile(club.filmFile);
    ClaimMemberFile(club.memberFile);
}

void FinishEarlierSession(Club& club) {
    const JournalFound found = ReadJournal(JournalFolder(club), DataFileBytes(club));
    Judgement judgement = JudgeJournal(club, found);
    const auto empty = [&club] {
        club.films = FilmTable{};
        ClearMembers(club.members);
    };
    if (judgement.verdict == Judgement::Verdict::Apply) {
        // The files are read once, through the claims, and their identities taken as they are
        // read; a missing or unreadable file ends the start there, and the journal waits for
        // it. A record cut short ends only the load: the end of work may have been writing the
        // file in place when it was cut short.
        LoadAsFound(club);
        JudgeFiles(judgement, found, club.filmFile.LoadedIdentity(),
                   club.memberFile.LoadedIdentity());
        if (judgement.verdict != Judgement::Verdict::Apply) {
            empty();
        }
    }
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
        empty();
        KeepAside(club, DamagedAt(found.damagedEntry));
        return;  // nothing before the damage to apply
    }
    if (found.damagedEntry != 0) {
        damagedCopy = CopyJournalAside(JournalFolder(club));
        if (damagedCopy.empty()) {
            empty();
            KeepAside(club, DamagedAt(found.damagedEntry));
            return;
        }
    }
    // The club itself, as just loaded, takes the replay, through the claims it holds, and is
    // emptied again for the start to load the files just saved. A file as loaded, or as an end
    // of work saved it, keeps what the load found; one the end of work was writing in place
    // when it was cut short takes the new contents the journal holds; then each takes the
    // commands that came after the point it stands at.
    const FilePlace& filmPlace = judgement.filmPlace;
    const FilePlace& memberPlace = judgement.memberPlace;
    if (filmPlace.state == FileState::WrittenInPart) {
        club.films = FilmTable{};
        TakeFilmContents(*judgement.filmContents, club.films);
    }
    if (memberPlace.state == FileState::WrittenInPart) {
        ClearMembers(club.members);
        TakeMemberContents(*judgement.memberContents, club.members);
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
            KeepAside(club, Translated("it does not fit the data files"));
            return;
        }
    }
    JournalFolder(club);
    club.journal.file.Resume(found);
    // The room for the save's entries and for those of the commands to come, should the save be
    // refused.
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
        const std::uint64_t n = judgement.commands;
        // TRANSLATORS: the number of commands, the stop's report line (with what the system
        // said), then the journal's path.
        Notice(club, Filled(TranslatedPlural("the work of an earlier session (%s finished "
                                             "command) could not be saved at this start (%s): "
                                             "it is in this session, and its journal %s keeps "
                                             "it; key 3 saves it once the disk has room or the "
                                             "file size limit is raised",
                                             "the work of an earlier session (%s finished "
                                             "commands) could not be saved at this start (%s): "
                                             "it is in this session, and its journal %s keeps "
                                             "it; key 3 saves it once the disk has room or the "
                                             "file size limit is raised",
                                             n),
                            {std::to_string(n),
                             stop.report + (stop.file.systemError != 0
                                                ? " " + SystemErrorText(stop.file.systemError)
                                                : std::string()),
                             JournalPath(club)}));
    }
    if (!damagedCopy.empty()) {
        const std::uint64_t before = found.damagedEntry - 1;
        const std::uint64_t after = found.entriesNotRead;
        // TRANSLATORS: the number of entries; a clause of the notice of a damaged journal.
        const std::string applied = Filled(
            club.recoveredUnsaved
                ? TranslatedPlural("the %s entry before it was taken into this session",
                                   "the %s entries before it were taken into this session", before)
                : TranslatedPlural("the %s entry before it was saved",
                                   "the %s entries before it were saved", before),
            {std::to_string(before)});
        // TRANSLATORS: the number of entries; a clause of the notice of a damaged journal.
        const std::string notApplied =
            Filled(TranslatedPlural("the %s entry from there on was not applied",
                                    "the %s entries from there on were not applied", after),
                   {std::to_string(after)});
        // TRANSLATORS: the number of the damaged entry (its first is 1), the clauses of what
        // was applied and what was not, and the path the journal as found is kept at.
        Notice(club, Filled(Translated("the journal of an earlier session is damaged at its "
                                       "entry %s: %s, and %s; it is kept as %s"),
                            {std::to_string(found.damagedEntry), applied, notApplied,
                             AbsolutePath(PathInFolder(club.folder, damagedCopy))}));
    }
    if (!club.recoveredUnsaved) {
        empty();
    }
}

namespace {

// Fills the club from its files, once, and starts the session's journal on the identities the
// loads took as they read the files.
void LoadSession(Club& club) {
    if (club.loaded) {
        return;
    }
    LoadFilms(club.films, club.filmFile);
    LoadMembers(club.members, club.memberFile);
    club.loaded = true;
    if (!club.journalPlaceTaken) {
        JournalFolder(club);
        StartJournal(club.journal, club.films, club.members, club.filmFile.LoadedIdentity(),
                     club.memberFile.LoadedIdentity());
    }
}

}  // namespace

void BeginSessionJournal(Club& club) {
    // With a file the claim does not hold (missing, or one the start will refuse), the load
    // reports it first, once the terminal is taken.
    if (club.recoveredUnsaved || club.journalPlaceTaken || !club.filmFile.Claim().Held() ||
        !club.memberFile.Claim().Held()) {
        return;
    }
    // The journal's header holds the identities the loads take of the files as they read
    // them, so the files are loaded here: a journal that cannot be made, or room that cannot
    // be had, is known before the terminal is taken.
    LoadSession(club);
    const SessionJournal& journal = club.journal.file;
    if (journal.Failed()) {
        // TRANSLATORS: the journal's path, and why it could not be made.
        Notice(club, Filled(Translated("this session keeps no journal: %s could not be made (%s), "
                                       "so its work is saved only by key 3, and a save written "
                                       "in place over a data file cannot be finished should it "
                                       "be cut short"),
                            {journal.Path(), journal.Failure()}));
    } else if (journal.Begun() && journal.RoomFailure() != 0) {
        // TRANSLATORS: the journal's path, and what the system said.
        Notice(club, Filled(Translated("the session's journal %s could not take room ahead for "
                                       "the session's work (%s), so a disk that fills during "
                                       "the session could stop it"),
                            {journal.Path(), SystemErrorText(journal.RoomFailure())}));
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
    LoadSession(club);
    club.started = true;
}

void SaveClub(Club& club, BackupDate today, std::optional<FileContents> filmsSaved,
              std::optional<FileContents> membersSaved) {
    DayBackups backups(club.folder, today);
    // Until a file takes its new contents (renamed into place, or its first byte overwritten)
    // neither file is touched: the checks, the new files written beside the old ones and the
    // journal's entries all count as checking for the hints.
    club.saveStage = Club::SaveStage::Checking;
    // The room the journal held for the commands and for the files' growth goes to the saves;
    // the room for its own entries of the end of work stays.
    club.journal.file.GiveBackRoom(EndOfWorkRoom(club.journal));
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
    // A file that is replaced is written whole beside the old one, each record encoded once
    // and the hash taken as the bytes go to the file; the old files keep their places until the
    // journal knows what both saves wrote.
    if (saveFilms && !filmsInPlace) {
        films = WriteFilmSave(club.films, club.filmFile);
    }
    if (saveMembers && !membersInPlace) {
        members = WriteMemberSave(club.members, club.memberFile);
    }
    // From this entry on, a start after a kill finds each file either as loaded or as this
    // save wrote it, and tells which by its contents: it saves only those still as loaded, so
    // nothing is done twice and no file gets another save's contents.
    if (journaled && written) {
        written = journal.Append(JournalEntryKind::EndOfWork, EncodeEndOfWork({*films, *members}));
    }
    if (journaled && !written && heldSession) {
        IoErrorStop(IoErrorNumber(journal.FailureError()), CodeLocation{JournalFileId, WriteStep});
    }
    club.saveStage = Club::SaveStage::WritingFilms;
    if (filmsInPlace) {
        WriteFilmSave(club.films, club.filmFile);
    }
    if (saveFilms) {
        PutFilmSaveInPlace(club.filmFile);
    }
    club.saveStage = Club::SaveStage::WritingMembers;
    if (membersInPlace) {
        WriteMemberSave(club.members, club.memberFile);
    }
    if (saveMembers) {
        PutMemberSaveInPlace(club.memberFile);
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
        // TRANSLATORS: the journal's path, and what the system said.
        return "videoklub: " +
               Filled(
                   Translated("the session's journal %s could not take room ahead for the "
                              "session's work (%s), so a disk that filled could have "
                              "stopped it"),
                   {club.journal.file.Path(), SystemErrorText(club.journal.file.RoomFailure())}) +
               "\n";
    }
    // TRANSLATORS: the journal's path, and why it could not be written.
    return "videoklub: " +
           Filled(Translated("the session's journal %s could not be written (%s); the session "
                             "ran without a journal"),
                  {club.journal.file.Path(), club.journal.file.Failure()}) +
           "\n";
}

HintContext HintContextFor(Club& club, const ProgramStop& stop) {
    HintContext context;
    context.filmsSaved = club.saveStage == Club::SaveStage::WritingMembers;
    context.changedNothing = club.started && club.journal.changingCommands == 0;
    const JournalFound found = ReadJournal(JournalFolder(club), DataFileBytes(club));
    Judgement judgement = JudgeJournal(club, found);
    if (judgement.verdict == Judgement::Verdict::Apply) {
        JudgeFiles(judgement, found, IdentityNow(club.filmFile.Claim()),
                   IdentityNow(club.memberFile.Claim()));
    }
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
    if (const auto contents = ContentsOfFileAt(backup)) {
        context.backup = HintContext::Backup{
            AbsolutePath(backup), *contents == ContentsOf(films ? found.films : found.members)};
    }
    return context;
}

std::string AfterLines(Club& club, const ProgramStop* stop) {
    std::string lines = club.notices + JournalFailureLine(club);
    if (stop != nullptr && club.recoveredUnsaved && !club.journal.file.Failed()) {
        // TRANSLATORS: the journal's path.
        lines += "videoklub: " +
                 Filled(Translated("the work of an earlier session that this start could not "
                                   "save is still kept in the journal %s, and the next start "
                                   "saves it"),
                        {JournalPath(club)}) +
                 "\n";
    }
    // Keys from a file that ran out end the work as a script meant it: nothing more is said.
    if (stop == nullptr || stop->status != BreakStopStatus || stop->inputEnded || !club.started) {
        return lines;
    }
    const std::uint64_t n = club.journal.changingCommands;
    const std::string commands = std::to_string(n);
    if (stop->operatorBreak) {
        if (n == 0) {
            return lines + "videoklub: " +
                   Translated(
                       "the break ended the work; the session had changed nothing, and "
                       "the data files are as it found them") +
                   "\n";
        }
        // TRANSLATORS: the number of commands.
        return lines + "videoklub: " +
               Filled(TranslatedPlural("the break ended the work without saving: the session's %s "
                                       "finished command is not saved, and the data files are as "
                                       "it found them",
                                       "the break ended the work without saving: the session's %s "
                                       "finished commands are not saved, and the data files are "
                                       "as it found them",
                                       n),
                      {commands}) +
               "\n";
    }
    if (n == 0) {
        return lines + "videoklub: " +
               Translated(
                   "the work ended without the end of work; the session had changed "
                   "nothing, and the data files are as it found them") +
               "\n";
    }
    if (!club.journal.file.HoldsEverything()) {
        return lines + "videoklub: " +
               Translated(
                   "the work ended without the end of work, and the session's work is "
                   "not saved: it had no journal to keep it") +
               "\n";
    }
    // TRANSLATORS: the number of commands, and the journal's path.
    return lines + "videoklub: " +
           Filled(TranslatedPlural("the work ended without the end of work; the session's %s "
                                   "finished command is kept in the journal %s, and the next "
                                   "start saves it in the data files",
                                   "the work ended without the end of work; the session's %s "
                                   "finished commands are kept in the journal %s, and the next "
                                   "start saves them in the data files",
                                   n),
                  {commands, AbsolutePath(club.journal.file.Path())}) +
           "\n";
}

}  // namespace videoklub
