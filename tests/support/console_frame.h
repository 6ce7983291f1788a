// The program's frame for tests: RunProgram's work on a console of the test's own instead of
// the real terminal, with the stop, the hint and the lines after the end kept for the test.
#pragma once

#include <optional>
#include <string>

#include "base/stops.h"
#include "console/console.h"
#include "shell/program.h"

namespace videoklub::test {

struct ConsoleFrame {
    explicit ConsoleFrame(Console& on) : console(on) {}

    // The frame RunProgram takes; it lives as long as this object.
    ProgramFrame Frame() {
        return [this](const std::function<void()>& beforeTerminal,
                      const std::function<void(Console&)>& work, const StopHintMaker& hintOf,
                      const AfterLinesMaker& linesAfter) {
            try {
                beforeTerminal();
                work(console);
            } catch (const ProgramStop& caught) {
                stop = caught;
            }
            if (stop) {
                hint = hintOf(*stop);
            }
            afterLines = linesAfter(stop ? &*stop : nullptr);
            return stop ? stop->status : 0;
        };
    }

    Console& console;
    std::optional<ProgramStop> stop;
    std::string hint;
    std::string afterLines;
};

// RunProgram on the console; a stop goes on as the ProgramStop it was, once the hint and the
// lines after the end have been made. Returns those lines.
inline std::string RunProgramOn(Console& console, const std::string& folder) {
    ConsoleFrame frame(console);
    RunProgram(frame.Frame(), folder);
    if (frame.stop) {
        throw *frame.stop;
    }
    return frame.afterLines;
}

}  // namespace videoklub::test
