#include "shell/program.h"

#include <string_view>

#include "shell/menus.h"
#include "storage/data_file_names.h"
#include "storage/day_backups.h"

namespace videoklub {

namespace {

constexpr std::string_view FarewellLine =
    "********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********";

}  // namespace

void ClaimDataFiles(Club& club) {
    ClaimFilmFile(club.filmFile);
    ClaimMemberFile(club.memberFile);
}

void StartUp(Club& club) {
    LoadFilms(club.films, club.filmFile);
    LoadMembers(club.members, club.memberFile);
}

void ShutDown(Console& console, Club& club) {
    // A break now would end the program with "^C", which tells the operator nothing was saved.
    console.EndBreaks();
    const CalendarDate today = console.TodayDate();
    DayBackups backups(club.folder, BackupDate{today.year, today.month, today.day});
    SaveFilms(club.films, club.filmFile, backups.KeeperFor(FilmFileName));
    SaveMembers(club.members, club.memberFile, backups.KeeperFor(MemberFileName));
    backups.DropOldDays();
    club.backupProblem = backups.Problem();
    console.ClearWindow();
    console.WriteText(FarewellLine);
    console.EndLine();
}

void RunClub(Console& console, Club& club) {
    StartUp(club);
    MainMenu(console, club.films, club.members);
    ShutDown(console, club);
}

void RunProgram(Console& console, const std::string& folder) {
    Club club(folder);
    ClaimDataFiles(club);
    RunClub(console, club);
}

}  // namespace videoklub
