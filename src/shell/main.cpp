// The program: the club's work on the real terminal. The farewell line stays on the terminal
// after the program has ended. The command line is answered first, before the terminal is
// taken or a data file is opened; then the data files are claimed and a journal an earlier
// session left is finished, still before the terminal is taken.
#include <iostream>

#include "base/messages.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "shell/stop_hints.h"
#include "terminal/terminal_program.h"

namespace {

// Run before anything else of the program, the C++ library's own start included: a signal
// from the first moment on waits for the terminal's handlers, and the heap stop is in place for
// every allocation.
void TakeOverFirstThing(int, char**, char**) {
    videoklub::TakeOverProcess();
}
[[gnu::section(".preinit_array"),
  gnu::used]] void (*const takeOverFirstThing)(int, char**, char**) = TakeOverFirstThing;

}  // namespace

int main(int argc, char** argv) {
    videoklub::UseOperatorLanguage();
    if (const auto status = videoklub::AnswerCommandLine(argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    videoklub::Club club;
    const int status = videoklub::RunOnTerminal(
        [&club] {
            videoklub::ClaimDataFiles(club);
            videoklub::FinishEarlierSession(club, std::cerr);
        },
        [&club](videoklub::Console& console) { videoklub::RunClub(console, club); },
        videoklub::StopHint);
    // Said after the farewell line, which stays on the terminal above it.
    if (status == 0 && !club.backupProblem.empty()) {
        std::cerr << club.backupProblem << '\n';
    }
    std::cerr << videoklub::JournalFailureLine(club) << std::flush;
    // The terminal is given back and the files are saved: the members' nodes go with the
    // process, nothing is freed that need not be. The claims of the data files are given up.
    club.members.head = nullptr;
    return status;
}
