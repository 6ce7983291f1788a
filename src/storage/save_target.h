// Where a save writes: the file a data file's name leads to through symbolic links, and the
// temporary files a save makes beside it, with the removal of those that a save of a program
// that has ended left behind.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace videoklub {

// The path of the file itself that a name leads to: symbolic links are followed, also one
// whose target does not exist (the save creates that target, the link stays a link). A name
// that is no link comes back as it is.
std::string SaveTarget(const std::string& name);

// The name of a save's temporary file for the target: ".<name>.<pid>-<attempt>.tmp" beside
// it. It starts with a dot, so it never matches a data file's name.
std::string TemporaryFileName(const std::string& target, pid_t owner, int attempt);

// The process that made a temporary file of that entry name for a target of that base name;
// empty for every other name.
std::optional<pid_t> TemporaryFileOwner(std::string_view entryName, std::string_view targetBase);

// Removes the temporary files beside the target whose process has ended (or whose number is
// this process's own, which has not saved yet: an earlier process of that number made them).
// Only ordinary files named exactly as a save names them are touched; a removal that fails
// is left for the next start.
void RemoveStaleTemporaryFiles(const std::string& target);

}  // namespace videoklub
