#include "terminal/terminal_program.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "console/stops.h"
#include "terminal/tty_terminal.h"

namespace videoklub {

int RunOnTerminal(const std::function<void(Console&)>& work) {
    TtyTerminal terminal;
    Console console(terminal);
    int status = 0;
    std::string report;
    try {
        work(console);
        terminal.Show(console.Screen());
    } catch (ProgramStop& stop) {
        if (stop.showScreen) {
            terminal.Show(console.Screen());
        }
        status = stop.status;
        report = std::move(stop.report);
    } catch (const std::bad_alloc&) {
        // Memory that ran out anywhere else ends the program as the heap stop does.
        ReleaseHeapReserve();
        status = HeapStopNumber;
        report = RuntimeErrorReport(HeapStopNumber, HeapExhaustedElsewhere);
    }
    terminal.Restore();
    if (!report.empty()) {
        // A closed output must not kill the program now and lose its exit status.
        std::signal(SIGPIPE, SIG_IGN);
        std::fputs(report.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace videoklub
