// The program: the club's work on the real terminal. The farewell line stays on the terminal
// after the program has ended. The command line is answered first, before the terminal is
// taken or a data file is opened; then the data files are claimed, still before the terminal
// is taken.
#include <iostream>

#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/stop_hints.h"
#include "terminal/terminal_program.h"

int main(int argc, char** argv) {
    if (const auto status = videoklub::AnswerCommandLine(argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    videoklub::Club club;
    const int status = videoklub::RunOnTerminal(
        [&club] { videoklub::ClaimDataFiles(club); },
        [&club](videoklub::Console& console) { videoklub::RunClub(console, club); },
        videoklub::StopHint);
    // Said after the farewell line, which stays on the terminal above it.
    if (status == 0 && !club.backupProblem.empty()) {
        std::cerr << club.backupProblem << '\n';
    }
    return status;
}
