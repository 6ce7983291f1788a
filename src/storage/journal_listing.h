// What a reader beside the program (the check) tells of the session journals in a folder: the
// one that waits for the next start, and those kept aside because they did not belong to the
// files. Nothing is changed: the journals are opened for reading only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace videoklub {

struct JournalSummary {
    std::string name;            // its file name in the folder
    bool usable = false;         // a journal of this program's, read up to its last whole entry
    std::string why;             // why it is not, when it is not
    std::int64_t writtenAt = 0;  // the time of its last write, in seconds since 1970
    std::size_t finishedCommands = 0;  // its entries of finished commands
    bool endOfWorkBegun = false;       // it holds the entry of an end of work that began
};

// The session journal of the folder ("" the current directory), if there is one.
std::optional<JournalSummary> WaitingJournal(const std::string& folder);

// The journals kept aside in the folder (videoklub-journal.not-applied.N), by their number.
std::vector<JournalSummary> AsideJournals(const std::string& folder);

}  // namespace videoklub
