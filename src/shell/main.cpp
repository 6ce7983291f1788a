// The program: the club's work on the real terminal. The farewell line stays on the terminal
// after the program has ended. The command line is answered first, before the terminal is
// taken or a data file is opened; then the data files are claimed and a journal an earlier
// session left is finished, still before the terminal is taken. What the safety nets did is
// said below the last screen once the terminal is given back.
#include <iostream>

#include "base/messages.h"
#include "shell/command_line.h"
#include "shell/program.h"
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
    return videoklub::RunProgram(
        [](const auto& beforeTerminal, const auto& work, const auto& hint, const auto& afterLines) {
            return videoklub::RunOnTerminal(beforeTerminal, work, hint, afterLines);
        });
}
