// The program: the club's work on the real terminal. The farewell line stays on the terminal
// after the program has ended.
#include "console/terminal_program.h"
#include "shell/program.h"

int main() {
    return videoklub::RunOnTerminal(videoklub::RunProgram);
}
