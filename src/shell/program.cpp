#include "shell/program.h"

#include <fcntl.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <span>
#include <string_view>

#include "base/messages.h"
#include "base/stops.h"
#include "shell/menus.h"
#include "storage/data_file_names.h"
#include "storage/folder_paths.h"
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
FileState StateOf(const FileIdentity& now, const FileIdentity& loaded,
                  const std::optional<EndOfWorkEntry>& end, bool films, bool haveContents) {
    if (ContentsOf(now) == ContentsOf(loaded)) {
        return FileState::AsLoaded;
    }
    if (end && ContentsOf(now) == (films ? end->films : end->members)) {
        return FileState::AlreadySaved;
    }
    if (end && haveContents && SamePlace(now, loaded)) {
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
    std::optional<EndOfWorkEntry> end;
    FileState filmState = FileState::AsLoaded;
    FileState memberState = FileState::AsLoaded;
    std::optional<std::span<const std::uint8_t>> filmContents;
    std::optional<std::span<const std::uint8_t>> memberContents;
};

// Judged first on the journal alone (Apply then means only that the files are to be looked
// at), then on the files' identities as they are now, where the journal leaves it to them (an
// empty identity: a file that could not be read); the contents found point into `found`.
Judgement JudgeJournal(const JournalFound& found) {
    Judgement judgement;
    using Verdict = Judgement::Verdict;
    if (found.state == JournalFound::State::None) {
        return judgement;
    }
    if (found.state == JournalFound::State::Unusable) {
        judgement.verdict = Verdict::SetAside;
        judgement.why = found.why;
        return judgement;
    }
    for (const JournalFound::Entry& entry : found.entries) {
        if (entry.kind == JournalEntryKind::Command) {
            ++judgement.commands;
        } else if (entry.kind == JournalEntryKind::EndOfWork) {
            judgement.end = DecodeEndOfWork(entry.payload);
            if (!judgement.end) {
                judgement.verdict = Verdict::SetAside;
                judgement.why = Translated("it is damaged");
                return judgement;
            }
        }
    }
    // Neither file is written before the end of work's record is on the disk, so without it
    // and without a command there is nothing to finish.
    if (judgement.commands == 0 && !judgement.end) {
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
    judgement.filmState =
        StateOf(*films, found.films, end, true, judgement.filmContents.has_value());
    judgement.memberState =
        StateOf(*members, found.members, end, false, judgement.memberContents.has_value());
    if (judgement.filmState == FileState::Changed || judgement.memberState == FileState::Changed) {
        judgement.verdict = Verdict::SetAside;
        judgement.why = Translated("the data files have changed since it was written");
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

}  // namespace

void ClaimDataFiles(Club& club) {
    ClaimFilmFile(club.filmFile);
    ClaimMemberFile(club.memberFile);
}

void FinishEarlierSession(Club& club) {
    const JournalFound found = ReadJournal(JournalFolder(club), DataFileBytes(club));
    Judgement judgement = JudgeJournal(found);
    const auto empty = [&club] {
        club.films = FilmTable{};
        ClearMembers(club.members);
    };
    if (judgement.verdict == Judgement::Verdict::Apply) {
        // The files are read once, through the claims, and their identities taken as they are
        // read; a missing or unreadable file ends the start there, and the journal waits for
        // it. A record cut short ends only the load: the end of work may have been writing the
        // file in place when it was cut short.
        LoadFilmsAsFound(club.films, club.filmFile);
        LoadMembersAsFound(club.members, club.memberFile);
        JudgeFiles(judgement, found, club.filmFile.LoadedIdentity(),
                   club.memberFile.LoadedIdentity());
        if (judgement.verdict != Judgement::Verdict::Apply) {
            empty();
        }
    }
    switch (judgement.verdict) {
        case Judgement::Verdict::None:
        case Judgement::Verdict::Waits:  // the start reports the file; the journal waits for it
            return;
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
    const std::optional<EndOfWorkEntry>& end = judgement.end;
    // The club itself, as just loaded, takes the replay, through the claims it holds, and is
    // emptied again for the start to load the files just saved. A file already saved is not
    // needed; one the end of work was writing in place when it was cut short is written again
    // from the new contents the journal holds.
    const bool filmsAsLoaded = judgement.filmState == FileState::AsLoaded;
    const bool membersAsLoaded = judgement.memberState == FileState::AsLoaded;
    const bool filmsInPart = judgement.filmState == FileState::WrittenInPart;
    const bool membersInPart = judgement.memberState == FileState::WrittenInPart;
    if (!filmsAsLoaded) {
        club.films = FilmTable{};
    }
    if (!membersAsLoaded) {
        ClearMembers(club.members);
    }
    if (filmsInPart) {
        TakeFilmContents(*judgement.filmContents, club.films);
    }
    if (membersInPart) {
        TakeMemberContents(*judgement.memberContents, club.members);
    }
    for (const JournalFound::Entry& entry : found.entries) {
        if (entry.kind != JournalEntryKind::Command) {
            continue;
        }
        const auto steps = DecodeJournalSteps(entry.payload);
        if (!steps || !ApplySteps(*steps, filmsAsLoaded ? &club.films : nullptr,
                                  membersAsLoaded ? &club.members : nullptr)) {
            empty();
            KeepAside(club, Translated("it does not fit the data files"));
            return;
        }
    }
    JournalFolder(club);
    club.journal.file.Resume(found);
    SaveClub(club, TodayDate(),
             filmsAsLoaded || filmsInPart ? std::nullopt : std::optional(end->films),
             membersAsLoaded || membersInPart ? std::nullopt : std::optional(end->members));
    NoteSaved(club, judgement);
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
    club.started = true;
}

void SaveClub(Club& club, BackupDate today, std::optional<FileContents> filmsSaved,
              std::optional<FileContents> membersSaved) {
    DayBackups backups(club.folder, today);
    // Until a file takes its new contents (renamed into place, or its first byte overwritten)
    // neither file is touched: the checks, the new files written beside the old ones and the
    // journal's entries all count as checking for the hints.
    club.saveStage = Club::SaveStage::Checking;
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
        // The break ends the work without saving, and the session's journal goes with it.
        if (stop.operatorBreak) {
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
        return "";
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
    Judgement judgement = JudgeJournal(found);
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
