// The program's spine: start-up (the films, then the members), the main menu, and the end of
// work (the films saved, then the members, then the farewell line).
#pragma once

#include <string>

#include "console/console.h"
#include "films/film_file.h"
#include "films/film_table.h"
#include "members/member_file.h"
#include "members/member_list.h"

namespace videoklub {

// Everything the program owns for its whole run, bound to one data folder.
struct Club {
    // The data folder ("" is the current directory).
    explicit Club(const std::string& dataFolder = "")
        : folder(dataFolder), filmFile(dataFolder), memberFile(dataFolder) {}

    std::string folder;

    FilmTable films{};
    FilmFile filmFile;
    MemberList members{};
    MemberFile memberFile;
    // Empty, or the one line that says what of the day's backup could not be kept at the end
    // of work; the save went on all the same.
    std::string backupProblem;
};

// Claims the club's data files for this run, before the terminal is taken: a data file that
// is not an ordinary file ends the program with 5, one that another program holds with 32;
// saves of ended programs that left a temporary file behind are cleaned up. The claim lasts as
// long as the club. A missing file is left for StartUp to report.
void ClaimDataFiles(Club& club);
// Fills the club from its data files: the films first, then the members. A missing or damaged
// file ends the program through the I/O-error stop before any screen is drawn.
void StartUp(Club& club);
// Saves the films, then the members (the day's first save keeps the files as they stood in
// the day's backup folder, dated by the console's date; only the newest days stay), clears the
// screen and writes the farewell line on row 1, leaving the cursor at column 1 of row 2. A break
// from here on waits for both saves and the farewell line. A failed save ends the program through
// the I/O-error stop; when the film file fails, the member file is not written. A backup that
// cannot be made stops nothing: it is told in club.backupProblem.
void ShutDown(Console& console, Club& club);
// Start-up, the main menu and the end of work of a club whose files are claimed. Returns
// after the farewell line; a stop unwinds through it as a ProgramStop.
void RunClub(Console& console, Club& club);
// The claim and RunClub on the data files of the folder ("" is the current directory), on the
// given console.
void RunProgram(Console& console, const std::string& folder = "");

}  // namespace videoklub
