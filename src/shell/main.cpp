// The program: the console on the real terminal, the club's work, and the way out. Every stop
// unwinds to here, where the terminal is given back before the report line is written.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/stops.h"
#include "console/tty_terminal.h"
#include "shell/program.h"

int main() {
    videoklub::TtyTerminal terminal;
    videoklub::Console console(terminal);
    int status = 0;
    std::string report;
    try {
        videoklub::RunProgram(console);
        // The farewell line stays on the terminal after the program has ended.
        terminal.Show(console.Screen());
    } catch (const videoklub::ProgramStop& stop) {
        if (stop.showScreen) {
            terminal.Show(console.Screen());
        }
        status = stop.status;
        report = stop.report;
    }
    terminal.Restore();
    if (!report.empty()) {
        std::fputs(report.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return status;
}
