// What a reader beside a running program asks of a data file before it reads it: whether the
// program has claimed it (file_claim.h), asked without taking or waiting for any lock, and the
// start's first look at it, without the claim.
#pragma once

#include <cstdint>
#include <string>

namespace videoklub {

// True when another open description of the file (a running program's claim) holds a lock on
// it. A file that cannot be opened, or a file system that keeps no locks, gives false.
bool ClaimedByRunningProgram(const std::string& name);

// The look the start takes at each data file before it loads either: a file of that name that
// is not an ordinary file (a directory, a FIFO, a device) ends the program with 5, as the
// start's claim does, before anything is opened. A missing file is left for the load to
// report. fileId names the file in the report line's code location.
void LookAtDataFile(const std::string& name, std::uint16_t fileId);

}  // namespace videoklub
