// The line that follows a stop's report line: what is wrong and what to do, in plain English,
// naming the data file and its folder. The report line itself stays exactly as it is.
#pragma once

#include <string>

#include "base/stops.h"

namespace videoklub {

// The hint for a stop, one line without its line end; empty for a stop that has none (the
// break, the heap stop, the errors of the system that say enough on their own). Hints are
// given for a data file that is missing at start-up (2), one that is not an ordinary file or
// may not be read and written (5), one that another copy of the program holds (32), one cut
// short inside a record (100), and a save the disk or the file size limit refused (101).
std::string StopHint(const ProgramStop& stop);

}  // namespace videoklub
