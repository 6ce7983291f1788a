// The program: the club's work on the real terminal. The data files are claimed before the
// terminal is taken; the farewell line stays on the terminal after the program has ended.
#include "shell/program.h"
#include "terminal/terminal_program.h"

int main() {
    videoklub::Club club;
    return videoklub::RunOnTerminal(
        [&club] { videoklub::ClaimDataFiles(club); },
        [&club](videoklub::Console& console) { videoklub::RunClub(console, club); });
}
