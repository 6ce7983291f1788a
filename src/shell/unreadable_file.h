// How --export and --check end on a data file they cannot read: the start's own report line
// and status, and a line in plain words that names the file.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace videoklub {

// Runs the load of the file at path. True when it loads; otherwise the report line of the
// stop it ended with goes to reportOut, "videoklub: cannot read PATH: WHY" to error, and
// status takes the stop's status.
bool LoadedOrReported(const std::function<void()>& load, const std::string& path,
                      std::ostream& reportOut, std::ostream& error, int& status);

}  // namespace videoklub
