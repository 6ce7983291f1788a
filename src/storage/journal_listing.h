// What a reader beside the program (the check) tells of the session journals in a folder: the
// one that waits for the next start, and those kept aside because they did not belong to the
// files. Nothing is changed: the journals are opened for reading only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/folder.h"

namespace videoklub {

struct JournalSummary {
    std::string name;            // its file name in the folder
    bool usable = false;         // a journal of this program's, read up to its last whole entry
    std::string why;             // why it is not, when it is not
    std::int64_t writtenAt = 0;  // the time of its last write, in seconds since 1970
    std::size_t finishedCommands = 0;  // its entries of finished commands
    bool endOfWorkBegun = false;       // it holds the entry of an end of work that began
};

// The session journal of the folder, if there is one, read as ReadJournal reads it (only a
// file of the program's own, no larger than the data files' sizes allow).
std::optional<JournalSummary> WaitingJournal(const Folder& folder, std::uint64_t dataFileBytes);
// The same in the folder of that path ("" the current directory).
std::optional<JournalSummary> WaitingJournal(const std::string& folder);

// The journals kept aside in the folder (videoklub-journal.not-applied.N), by their number,
// each read the same way.
std::vector<JournalSummary> AsideJournals(const Folder& folder, std::uint64_t dataFileBytes);
std::vector<JournalSummary> AsideJournals(const std::string& folder);

}  // namespace videoklub
