/*
 * Turns each way the program can end early into a thrown ProgramStop, which carries a status and,
 * for runtime errors, a report line. Operator break, outside break and end of input share one
 * status, so only their flags tell them apart. A heap reserve and a counter of allocations allowed
 * to fail are shared state.
 */
#include "base/stops.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace videoklub {

namespace {
// The last %s takes either nothing or a newline, so both writers give the same text.
constexpr const char* RuntimeErrorFormat = "Runtime error %03d at %04X:%04X.%s";
}  // namespace

std::string RuntimeErrorReport(int number, CodeLocation location) {
    char line[48];
    std::snprintf(line, sizeof line, RuntimeErrorFormat, number, location.segment, location.offset,
                  "");
    return line;
}

// Formats into the caller's buffer without building a string; a short buffer cuts the end, newline
// first.
void WriteRuntimeErrorLine(char* buffer, std::size_t size, int number, CodeLocation location) {
    std::snprintf(buffer, size, RuntimeErrorFormat, number, location.segment, location.offset,
                  "\n");
}

std::string DescribeStop(const ProgramStop& stop) {
    return "status " + std::to_string(stop.status) +
           (stop.report.empty() ? std::string() : ", \"" + stop.report + "\"");
}

void IoErrorStop(int number, CodeLocation location, StopFile file) {
    throw ProgramStop{number, RuntimeErrorReport(number, location), false, location,
                      std::move(file)};
}

namespace {

// Memory held back from the start, given up by the heap stop so that its report line can still
// be built when the heap has nothing left.
constexpr std::size_t HeapReserveSize = 64 * 1024;
void* heapReserve = std::malloc(HeapReserveSize);

}  // namespace

void ReleaseHeapReserve() {
    std::free(heapReserve);
    // Null makes a repeated call harmless.
    heapReserve = nullptr;
}

void HeapStop(CodeLocation location) {
    // Must come first, since building the report may allocate.
    ReleaseHeapReserve();
    throw ProgramStop{HeapStopNumber, RuntimeErrorReport(HeapStopNumber, location), false};
}

namespace {
// A count, so nesting works: from 2, the inner object's end leaves 1, still true.
int allocationsThatMayFail = 0;
}  // namespace

AllocationMayFail::AllocationMayFail() {
    ++allocationsThatMayFail;
}

AllocationMayFail::~AllocationMayFail() {
    --allocationsThatMayFail;
}

bool AllocationMayFailHere() {
    return allocationsThatMayFail > 0;
}

void BreakStop() {
    ProgramStop stop{BreakStopStatus, "", true};
    stop.operatorBreak = true;
    throw stop;
}

void OutsideBreakStop() {
    throw ProgramStop{BreakStopStatus, "", true};
}

void EndOfInputStop() {
    ProgramStop stop{BreakStopStatus, "", true};
    stop.inputEnded = true;
    throw stop;
}

}  // namespace videoklub
