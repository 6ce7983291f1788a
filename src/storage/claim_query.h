// What a reader beside a running program asks of a data file before it reads it: whether the
// program has claimed it (file_claim.h), asked without taking or waiting for any lock, and the
// start's first look at it, without the claim.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/folder.h"
#include "storage/journal_reader.h"

namespace videoklub {

// Where a reader finds a data file: its name followed by the claim's own link and ownership
// rules (path_walk.h), with the identity a claim would take, and nothing opened on the way
// but as a path. folder is the folder that holds the file itself (invalid when the name
// leads nowhere), with the file as its data file; file is the file as a path only, invalid
// when it is missing; error is 0, LinkRefused or the system's error code.
struct FoundDataFile {
    Folder folder;
    UniqueFd file;
    struct stat status {};
    int error = ENOENT;
};
FoundDataFile FindDataFile(const std::string& name);

// True when another open description of the file (a running program's claim) holds a lock on
// it. A name that leads to no ordinary file by the rules above, a file that cannot be opened,
// or a file system that keeps no locks gives false.
bool ClaimedByRunningProgram(const std::string& name);

// What moves with every write to a file: where it lies, its size, and the times of its last
// change of contents and of status. A reader that finds the same stamp before and after it
// read the file read one state of it, as far as the file system's clock can tell.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file the name leads to by the rules above; empty when there is none.
std::optional<FileStamp> StampOf(const std::string& name);

// The session journal a reader finds where the program keeps it: in the folder the member
// file's name lies in (FileClaim::NamedFolder), once the name has passed the rules above (never
// a folder found by resolving a name another user may change), opened only as the program's
// own files there are, and bounded by both files' sizes (journal_reader.h). None when the
// member file's name leads nowhere or through a link that is not followed.
JournalFound ReadersJournal(const std::string& filmName, const std::string& memberName);

// The place ReadersJournal reads: that folder (invalid where the member file's name leads
// nowhere or through a link that is not followed), the member file it holds as its data file,
// and both data files' sizes, which bound every journal read there.
struct ReadersJournalPlace {
    Folder folder;
    FoundDataFile members;
    std::uint64_t dataFileBytes = 0;
};
ReadersJournalPlace FindReadersJournalPlace(const std::string& filmName,
                                            const std::string& memberName);

// The look the start takes at each data file before it loads either: a name that leads, by
// the rules above, to no ordinary file (a directory, a FIFO, a device) or through a link that
// is not followed ends the program with 5, as the start's claim does, before anything is
// opened. A missing file is left for the load to report. fileId names the file in the report
// line's code location.
void LookAtDataFile(const std::string& name, std::uint16_t fileId);

}  // namespace videoklub
