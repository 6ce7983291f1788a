/*
 * Ends the program by throwing ProgramStop, which carries the exit status, the report text and the
 * show-screen flag to whoever catches it.
 */
#include "console/stops.h"

#include <cstdio>

namespace videoklub {

std::string RuntimeErrorReport(int number, CodeLocation location) {
    char line[48];
    // Number 5 at segment 0x12, offset 0xAB gives "Runtime error 005 at 0012:00AB."
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", number, location.segment,
                  location.offset);
    return line;
}

void IoErrorStop(int number, CodeLocation location) {
    throw ProgramStop{number, RuntimeErrorReport(number, location), false};
}

void HeapStop(CodeLocation location) {
    throw ProgramStop{HeapStopNumber, RuntimeErrorReport(HeapStopNumber, location), false};
}

void BreakStop() {
    throw ProgramStop{BreakStopStatus, "", true};
}

void EndOfInputStop() {
    throw ProgramStop{BreakStopStatus, "", true};
}

}  // namespace videoklub
