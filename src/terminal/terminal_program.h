// The frame of a program on the real terminal: the console on a TtyTerminal, the work, and the
// way out. Every stop unwinds to here, where the terminal is given back before the report line
// is written.
#pragma once

#include <functional>
#include <string>

#include "base/stops.h"
#include "console/console.h"

namespace videoklub {

// The program's first step, before anything else it does: its signals are held until the
// terminal's handlers are in place, and from here on a failed allocation anywhere (outside
// an AllocationMayFail) is the heap stop: the terminal given back, "Runtime error 203 at
// 0000:0000." on standard output, exit status 203.
void TakeOverProcess();

// Runs the work on a console drawn on the real terminal and returns the exit status: 0 when
// the work ends (its last screen is drawn and stays), or the stop's status, after its report
// line on standard output. The terminal's modes are always given back first. Closed standard
// descriptors are opened on /dev/null before anything else.
int RunOnTerminal(const std::function<void(Console&)>& work);
// The same, with a first step run before the terminal is taken (checks of the data, which
// may stop the program before the terminal is touched); when it ends with a stop, the work
// does not run and the terminal is left alone.
int RunOnTerminal(const std::function<void()>& beforeTerminal,
                  const std::function<void(Console&)>& work);

// The line written on standard error after a stop's report line (empty for none).
using StopHintMaker = std::function<std::string(const ProgramStop&)>;
// The same, with a hint line for the stops that have one, written after the report line.
int RunOnTerminal(const std::function<void()>& beforeTerminal,
                  const std::function<void(Console&)>& work, const StopHintMaker& hint);

// The lines for standard error once the terminal is given back, each with its line end, for
// the way the program ended: the stop, or none when the work ended of itself.
using AfterLinesMaker = std::function<std::string(const ProgramStop* stop)>;
// The same, with lines written last of all, on every way out but the heap stop's own: below
// the work's last screen, which stays on the terminal, after the report line and the hint.
// After a signal that ends the program they get the short deadline of the last writes, so a
// terminal that does not read cannot hold the program.
int RunOnTerminal(const std::function<void()>& beforeTerminal,
                  const std::function<void(Console&)>& work, const StopHintMaker& hint,
                  const AfterLinesMaker& afterLines);

}  // namespace videoklub
