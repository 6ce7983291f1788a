#include "shell/program.h"

#include <string_view>

#include "shell/menus.h"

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
    SaveFilms(club.films, club.filmFile);
    SaveMembers(club.members, club.memberFile);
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
