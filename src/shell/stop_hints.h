// The line that follows a stop's report line: what is wrong and what to do, in plain English,
// naming the data file and its folder, the files as they are now and what the next start will
// do with a journal that waits beside them. The report line itself stays exactly as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/stops.h"

namespace videoklub {

// What the hint tells beside the stop itself, as the program found it after the stop.
struct HintContext {
    // For a refused end of work: the film file had been saved when the member file was refused.
    bool filmsSaved = false;
    // The session had finished no command that changed the club: a refused save loses nothing.
    bool changedNothing = false;
    // A journal beside the data files that holds work the files do not: the next start
    // finishes it (Saves), or applies it only to files holding the bytes it was written on
    // (Waits: a data file is missing or other than it was).
    struct Journal {
        enum class Next : std::uint8_t { Saves, Waits };
        std::string path;
        std::uint64_t commands = 0;
        Next next = Next::Saves;
    };
    std::optional<Journal> journal;
    // Today's first backup of the file the stop names, when there is one, and whether it holds
    // the very bytes the waiting journal was written on.
    struct Backup {
        std::string path;
        bool sameBytes = false;
    };
    std::optional<Backup> backup;
};

// The hint for a stop, one line without its line end; empty for a stop that has none (the
// break, the heap stop, the errors of the system that say enough on their own). Hints are
// given for a data file that is missing at start-up (2), one that is not an ordinary file or
// may not be read and written (5), one that another copy of the program holds (32), one cut
// short inside a record (100), and a save the disk or the file size limit refused (101), the
// journal's own record of the end of work included. No hint advises a step that would have a
// waiting journal set aside.
std::string StopHint(const ProgramStop& stop, const HintContext& context = {});

}  // namespace videoklub
