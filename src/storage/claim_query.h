// Whether a running program has claimed a data file (file_claim.h), asked without taking or
// waiting for any lock, so that a reader beside it disturbs nothing.
#pragma once

#include <string>

namespace videoklub {

// True when another open description of the file (a running program's claim) holds a lock on
// it. A file that cannot be opened, or a file system that keeps no locks, gives false.
bool ClaimedByRunningProgram(const std::string& name);

}  // namespace videoklub
