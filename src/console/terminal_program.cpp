/*
 * Runs the work on the real terminal and turns a ProgramStop into an exit status and, when its
 * text is not empty, a report line.
 */
#include "console/terminal_program.h"

#include <cstdio>
#include <string>

#include "console/stops.h"
#include "console/tty_terminal.h"

namespace videoklub {

int RunOnTerminal(const std::function<void(Console&)>& work) {
    TtyTerminal terminal;
    Console console(terminal);
    int status = 0;
    std::string report;
    try {
        work(console);
        terminal.Show(console.Screen());
    } catch (const ProgramStop& stop) {
        if (stop.showScreen) {
            terminal.Show(console.Screen());
        }
        status = stop.status;
        report = stop.report;
    }
    // Restore comes before the report, which would otherwise be printed in the terminal's raw
    // mode.
    terminal.Restore();
    if (!report.empty()) {
        std::fputs(report.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace videoklub
