#include "shell/program.h"

#include <ctime>
#include <iostream>
#include <string_view>

#include "base/stops.h"
#include "shell/menus.h"
#include "storage/data_file_names.h"
#include "storage/record_file.h"

namespace videoklub {

namespace {

constexpr std::string_view FarewellLine =
    "********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********";

// Where a file stands against a journal found at start-up.
enum class FileState { AsLoaded, AlreadySaved, Changed };

FileState StateOf(const FileIdentity& now, const FileIdentity& loaded,
                  const std::optional<EndOfWorkEntry>& end, bool films) {
    if (now == loaded) {
        return FileState::AsLoaded;
    }
    if (end && ContentsOf(now) == (films ? end->films : end->members)) {
        return FileState::AlreadySaved;
    }
    return FileState::Changed;
}

void KeepAside(Club& club, std::ostream& error, std::string_view why) {
    const std::string aside = KeepJournalAside(club.folder);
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
    const JournalFound found = ReadJournal(club.folder);
    if (found.state == JournalFound::State::None) {
        return;
    }
    if (found.state == JournalFound::State::Unusable) {
        KeepAside(club, error, found.why);
        return;
    }
    const auto films = IdentifyFile(club.filmFile.FileName());
    const auto members = IdentifyFile(club.memberFile.FileName());
    if (!films || !members) {
        return;  // the start reports the file; the journal waits for it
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
    const FileState filmState = StateOf(*films, found.films, end, true);
    const FileState memberState = StateOf(*members, found.members, end, false);
    if (filmState == FileState::Changed || memberState == FileState::Changed) {
        KeepAside(club, error, "the data files have changed since it was written");
        return;
    }
    // The club itself takes the replay, through the claims it holds, and is emptied again for
    // the start to load the files just saved.
    const bool filmsAsLoaded = filmState == FileState::AsLoaded;
    const bool membersAsLoaded = memberState == FileState::AsLoaded;
    const auto empty = [&club] {
        club.films = FilmTable{};
        ClearMembers(club.members);
    };
    if (filmsAsLoaded) {
        LoadFilms(club.films, club.filmFile);
    }
    if (membersAsLoaded) {
        LoadMembers(club.members, club.memberFile);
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
    club.journal.file.Resume(found);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SaveClub(club, BackupDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
             filmsAsLoaded ? std::nullopt : std::optional(end->films),
             membersAsLoaded ? std::nullopt : std::optional(end->members));
    empty();
}

void StartUp(Club& club) {
    LoadFilms(club.films, club.filmFile);
    LoadMembers(club.members, club.memberFile);
    if (!club.journalPlaceTaken) {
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
        // A journal that holds the session keeps it when the save is refused, so nothing is
        // lost by refusing; without the entry a save cut short between the files could not
        // be finished.
        if (!journal.Append(JournalEntryKind::EndOfWork, EncodeEndOfWork(end)) && heldSession) {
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
