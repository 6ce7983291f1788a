// The three ways the program stops at once: the I/O-error stop, the heap stop and the break
// stop. Each unwinds as one ProgramStop to the frame that runs the program on the terminal
// (RunOnTerminal), which puts the terminal back in its normal mode, writes the report line and
// returns the exit status. Nothing is saved on any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace videoklub {

// Names the place of a failed operation in a report line: "SSSS:OOOO", upper-case hexadecimal.
struct CodeLocation {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

inline constexpr int HeapStopNumber = 203;
inline constexpr int BreakStopStatus = 255;

// What an I/O-error stop knows of the data file it concerns, for the hint the program writes
// after the report line. Empty fields are not known.
struct StopFile {
    // The file's absolute path, as the program named it.
    std::string path;
    // The system's error code (errno) behind the stop; 0 when the program found the fault
    // itself (a data file that is not an ordinary file, a record cut short).
    int systemError = 0;
    // The record a load found cut short (1 is the file's first record).
    std::uint64_t record = 0;
    // For a failed save: whether the file still holds its previous contents, byte for byte;
    // false when a save in place had begun to write over it, or the new file had already
    // taken its place.
    bool previousWhole = true;
    // What the layer that stopped found beyond the system's error, in that layer's own codes
    // (0 for nothing more), and a number that goes with it (0 for none): the layer's header
    // names them (storage/storage_stops.h for the data files).
    std::uint8_t cause = 0;
    long causeNumber = 0;
};

// A plain value with no virtual functions, caught by its own type in one place. Nothing about
// it needs a check of a dynamic type, which the sanitizer build cannot make in a process whose
// descriptors have run out (one of the ways the I/O-error stop is reached).
struct ProgramStop {
    int status = 0;
    // The line the terminal frame writes to standard output, followed by a line end; empty for
    // none.
    std::string report;
    // Whether the console's last screen is to be drawn before the program ends (the
    // operator's break shows its "^C"; the I/O-error and heap stops draw nothing more).
    bool showScreen = false;
    // Where the I/O-error stop came from, and what it knows of its file.
    CodeLocation location{};
    StopFile file{};
    // The operator's own break (Ctrl-C, SIGINT), which throws the session's work away; every
    // other stop (SIGTERM, a hang-up, the input's end, the I/O-error and heap stops) leaves it
    // for the next start to finish.
    bool operatorBreak = false;
    // The stop came because no key can come any more (keys from a file or a pipe ran out).
    bool inputEnded = false;
};

// "status N" and the report line, for messages about a stop.
std::string DescribeStop(const ProgramStop& stop);

// "Runtime error NNN at SSSS:OOOO." for an error number and a code location.
std::string RuntimeErrorReport(int number, CodeLocation location);
// The same line and a line end, into a buffer, without taking memory (cut to the buffer).
void WriteRuntimeErrorLine(char* buffer, std::size_t size, int number, CodeLocation location);

// Ends the program through the I/O-error stop with the error number (exit status = number).
[[noreturn]] void IoErrorStop(int number, CodeLocation location, StopFile file = {});
// Ends the program through the heap stop (error number 203).
[[noreturn]] void HeapStop(CodeLocation location);
// Gives up the memory held back for the heap stop's report line; the heap stop does it itself.
void ReleaseHeapReserve();
// The place named when the heap ran out in a request of the library's (a text, a buffer)
// rather than for a member node: the heap stop all the same.
inline constexpr CodeLocation HeapExhaustedElsewhere{0x0000, 0x0000};
// Within its scope a failed allocation is thrown as std::bad_alloc, for the code around it
// to meet (a smaller buffer, the heap stop with the place of a member node); everywhere else
// the program that installs its heap stop ends at once (HeapStopEverywhere).
class AllocationMayFail {
  public:
    AllocationMayFail();
    ~AllocationMayFail();
    AllocationMayFail(const AllocationMayFail&) = delete;
    AllocationMayFail& operator=(const AllocationMayFail&) = delete;
};
// True inside the scope of an AllocationMayFail.
bool AllocationMayFailHere();
// Ends the program as the break stop does; the console writes its "^C" before it calls this.
[[noreturn]] void BreakStop();
// Ends the program as the break stop does, on a break that did not come from the operator (a
// SIGTERM, a hang-up, a terminal that went away): the same status, and the screen as it stands,
// without the "^C".
[[noreturn]] void OutsideBreakStop();
// Ends the program without saving when no key can come any more (the input has ended or the
// terminal hung up). It ends like the break stop, status 255, without the "^C".
[[noreturn]] void EndOfInputStop();

}  // namespace videoklub
