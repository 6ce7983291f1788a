#include "terminal/terminal_program.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "base/stops.h"
#include "terminal/standard_descriptors.h"
#include "terminal/tty_output.h"
#include "terminal/tty_signals.h"
#include "terminal/tty_terminal.h"

namespace videoklub {

namespace {

// The heap stop's report line, made while there was memory for it.
char heapStopLine[64];

// The heap has nothing left where no code meets the lack: the program ends here, without
// unwinding (which would want memory of its own) and without saving.
void OnHeapExhausted() {
    if (AllocationMayFailHere()) {
        throw std::bad_alloc();
    }
    GiveBackModes();
    WriteBefore(STDOUT_FILENO, heapStopLine, DeadlineIn(LastWritesMs));
    ::_exit(HeapStopNumber);
}

// Runs a part of the program; false when it ended with a stop, which the outcome then holds
// (its exit status, report line, and whether the console's last screen is to be shown).
bool RunUntilStop(const std::function<void()>& part, ProgramStop& outcome) {
    try {
        part();
        return true;
    } catch (ProgramStop& stop) {
        outcome = std::move(stop);
    } catch (const std::bad_alloc&) {
        // Memory that ran out anywhere else ends the program as the heap stop does.
        ReleaseHeapReserve();
        outcome = ProgramStop{};
        outcome.status = HeapStopNumber;
        outcome.report = RuntimeErrorReport(HeapStopNumber, HeapExhaustedElsewhere);
    }
    return false;
}

void WriteAfterLines(const AfterLinesMaker& afterLines, const ProgramStop* stop) {
    if (!afterLines) {
        return;
    }
    std::string lines;
    try {
        // Memory that runs out here leaves the lines out rather than ending the program
        // again: the report line has gone out already.
        const AllocationMayFail linesMayBeLeftOut;
        lines = afterLines(stop);
    } catch (const std::bad_alloc&) {
        return;  // the exit status still tells how the program ended
    }
    if (lines.empty()) {
        return;
    }
    std::fflush(stderr);
    if (ttySignals.stopWriting != 0) {
        WriteBefore(STDERR_FILENO, lines, DeadlineIn(LastWritesMs));
    } else {
        std::fputs(lines.c_str(), stderr);
        std::fflush(stderr);
    }
}

}  // namespace

void TakeOverProcess() {
    HoldSignals();
    WriteRuntimeErrorLine(heapStopLine, sizeof heapStopLine, HeapStopNumber,
                          HeapExhaustedElsewhere);
    std::set_new_handler(OnHeapExhausted);
}

int RunOnTerminal(const std::function<void(Console&)>& work) {
    return RunOnTerminal([] {}, work);
}

int RunOnTerminal(const std::function<void()>& beforeTerminal,
                  const std::function<void(Console&)>& work) {
    return RunOnTerminal(beforeTerminal, work, StopHintMaker());
}

int RunOnTerminal(const std::function<void()>& beforeTerminal,
                  const std::function<void(Console&)>& work, const StopHintMaker& hint) {
    return RunOnTerminal(beforeTerminal, work, hint, AfterLinesMaker());
}

int RunOnTerminal(const std::function<void()>& beforeTerminal,
                  const std::function<void(Console&)>& work, const StopHintMaker& hint,
                  const AfterLinesMaker& afterLines) {
    OpenClosedStandardDescriptors();
    ProgramStop outcome;
    bool stopped = false;
    if (RunUntilStop(beforeTerminal, outcome)) {
        TtyTerminal terminal;
        Console console(terminal);
        const bool ended = RunUntilStop(
            [&] {
                work(console);
                terminal.Show(console.Screen());
            },
            outcome);
        if (!ended && outcome.showScreen) {
            terminal.Show(console.Screen());
        }
        terminal.Restore();
        stopped = !ended;
    } else {
        stopped = true;
    }
    // A closed output must not kill the program now and lose its exit status.
    std::signal(SIGPIPE, SIG_IGN);
    if (!outcome.report.empty()) {
        std::fputs(outcome.report.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        // Written after the report line has gone out, so the two stand in that order on a
        // terminal that shows both.
        try {
            const std::string line = hint ? hint(outcome) : std::string();
            if (!line.empty()) {
                std::fputs(line.c_str(), stderr);
                std::fputc('\n', stderr);
                std::fflush(stderr);
            }
        } catch (const std::bad_alloc&) {
            // The report line has said what happened; the hint is left out.
        }
    }
    WriteAfterLines(afterLines, stopped ? &outcome : nullptr);
    return outcome.status;
}

}  // namespace videoklub
