// The program: the club's work on the real terminal. The farewell line stays on the terminal
// after the program has ended.
#include "shell/program.h"
#include "terminal/terminal_program.h"

int main() {
    return videoklub::RunOnTerminal(
        [](videoklub::Console& console) { videoklub::RunProgram(console); });
}
