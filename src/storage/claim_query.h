// What a reader beside a running program asks of a data file before it reads it: whether the
// program has claimed it (file_claim.h), asked without taking or waiting for any lock, and the
// start's first look at it, without the claim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace videoklub {

// True when another open description of the file (a running program's claim) holds a lock on
// it. A file that cannot be opened, or a file system that keeps no locks, gives false.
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

// The stamp of the file of that name (symbolic links followed); empty when there is none.
std::optional<FileStamp> StampOf(const std::string& name);

// The folder that holds the file the name leads to, links followed, where the program keeps
// its own files beside it (the session journal beside the member file); the name's own folder
// when it leads nowhere. As SplitPath gives it: "" for the current directory.
std::string FolderHoldingFile(const std::string& name);

// The look the start takes at each data file before it loads either: a file of that name that
// is not an ordinary file (a directory, a FIFO, a device) ends the program with 5, as the
// start's claim does, before anything is opened. A missing file is left for the load to
// report. fileId names the file in the report line's code location.
void LookAtDataFile(const std::string& name, std::uint16_t fileId);

}  // namespace videoklub
