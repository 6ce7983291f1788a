// The program's spine: start-up (an earlier session's journal finished, then the films, then
// the members), the main menu with the journal of every command, and the end of work (both
// files saved as one step, the journal removed, the farewell line).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/console.h"
#include "films/film_file.h"
#include "films/film_table.h"
#include "members/member_file.h"
#include "members/member_list.h"
#include "shell/club_journal.h"
#include "shell/stop_hints.h"
#include "storage/day_backups.h"
#include "terminal/terminal_program.h"

namespace videoklub {

// Everything the program owns for its whole run, bound to one data folder.
struct Club {
    // The data folder ("" is the current directory).
    explicit Club(const std::string& dataFolder = "")
        : folder(dataFolder), filmFile(dataFolder), memberFile(dataFolder), journal(dataFolder) {}

    std::string folder;

    FilmTable films{};
    FilmFile filmFile;
    MemberList members{};
    MemberFile memberFile;
    // Empty, or the one line that says what of the day's backup could not be kept at the end
    // of work; the save went on all the same.
    std::string backupProblem;
    ClubJournal journal;
    // A journal that could be neither applied nor put aside holds the journal's place: this
    // session keeps none.
    bool journalPlaceTaken = false;
    // What the safety nets did (an earlier session's work saved, a journal set aside or not
    // kept, a backup not made), one line each with its line end, for the operator to read
    // once the program has ended.
    std::string notices;
    // The start has loaded the files and begun the session.
    bool started = false;
    // How far the last save of both files came: for the hint when it is refused.
    enum class SaveStage : std::uint8_t { NotBegun, Checking, WritingFilms, WritingMembers, Done };
    SaveStage saveStage = SaveStage::NotBegun;
};

// Claims the club's data files for this run, before the terminal is taken: a data file that
// is not an ordinary file ends the program with 5, one that another program holds with 32;
// saves of ended programs that left a temporary file behind are cleaned up. The claim lasts as
// long as the club. A missing file is left for StartUp to report.
void ClaimDataFiles(Club& club);
// Once the files are claimed and before the terminal is taken: a journal left by a session
// that did not end by the end of work or the break is finished. When it belongs to the files
// as they are, its entries are applied to the club as loaded from them and both files are
// saved as the end of work saves them (one whose save that session's end of work had already
// written is left as it is); then it is removed. A journal that does not belong to them is
// never applied: it is renamed aside and a notice says where it lies. A journal of a session
// that finished no changing command and never began its end of work holds nothing to finish:
// it is removed, and the files and their backups are left as they are. With a data file
// missing or unreadable nothing is done (the start reports the file). The work saved is told
// in club.notices.
void FinishEarlierSession(Club& club);
// Fills the club from its data files: the films first, then the members, and starts the
// session's journal on them. A missing or damaged file ends the program through the I/O-error
// stop before any screen is drawn.
void StartUp(Club& club);
// The saves of the end of work as one step: every check that can refuse either file is made
// before either is replaced (a refusal ends the program through the I/O-error stop with both
// files untouched); the journal, when it holds the session, is told the contents both saves
// will write before the first file is replaced, so that a start after a save cut short between
// the files finishes it; then the films, then the members (the day's first save keeps the
// files as they stood in the day's backup folder; only the newest days stay), then the journal
// is removed. A file given as already saved (its contents) is not written again. A backup that
// cannot be made stops nothing: it is told in club.backupProblem.
void SaveClub(Club& club, BackupDate today, std::optional<FileContents> filmsSaved = std::nullopt,
              std::optional<FileContents> membersSaved = std::nullopt);
// Saves the club (SaveClub, dated by the console's date), clears the screen and writes the
// farewell line on row 1, leaving the cursor at column 1 of row 2. A break from here on waits
// for both saves and the farewell line. A failed save ends the program through the I/O-error
// stop.
void ShutDown(Console& console, Club& club);
// Start-up, the main menu and the end of work of a club whose files are claimed. Returns
// after the farewell line; a stop unwinds through it as a ProgramStop. The operator's break
// removes the session's journal; every other stop leaves it for the next start.
void RunClub(Console& console, Club& club);
// The frame a program runs in: the first step before the terminal is taken, the work on a
// console, the hint after a stop's report line and the lines after everything else; returns
// the exit status. The real one is RunOnTerminal; tests run the work on a console of theirs.
using ProgramFrame = std::function<int(
    const std::function<void()>& beforeTerminal, const std::function<void(Console&)>& work,
    const StopHintMaker& hint, const AfterLinesMaker& afterLines)>;
// The whole program on the data files of the folder ("" is the current directory), in the
// frame: the claim and an earlier session finished before the terminal is taken (its notices
// on standard error at once), then RunClub; after the terminal is given back, the hint of a
// stop and then every notice (the start's once more, where they stay on the screen) and, after
// the break or a break from outside, one line on what became of the session's work. Returns
// the exit status.
int RunProgram(const ProgramFrame& frame, const std::string& folder = "");
// The line for standard error after the program has ended when the session's journal could
// not be written; empty when it could.
std::string JournalFailureLine(const Club& club);
// What the hint after a stop tells beside the stop: the journal beside the files and what the
// next start does with it, how far the save had come, today's first backup of the file.
HintContext HintContextFor(Club& club, const ProgramStop& stop);
// The lines for standard error once the program has ended (stop is null after the end of
// work): the notices, the journal's failure, and after the break or a break from outside (a
// SIGTERM, a hang-up) what became of the session's work.
std::string AfterLines(Club& club, const ProgramStop* stop);

}  // namespace videoklub
