// The temporary files a save makes beside the file it replaces, and the removal of those that
// earlier saves left behind.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace videoklub {

// A new name for a save's temporary file beside the file of that entry name:
// ".<entry>.<pid>-<random>.tmp", the random part 16 hexadecimal digits nobody can guess, a new
// one at every call. It starts with a dot, so it never matches a data file's name.
std::string TemporaryEntryName(const std::string& entry, pid_t owner);

// The process number in a temporary file's entry name for a file of that base name (the random
// part hexadecimal, or the decimal attempt of older saves); empty for every other name.
std::optional<pid_t> TemporaryFileOwner(std::string_view entryName, std::string_view targetBase);

// Removes the temporary files of earlier saves beside the file of that entry name in the folder,
// whatever process number they carry: the caller holds the file's lock, so no save of another
// program is under way. Only ordinary files with one link, owned by the one who runs the
// program (uid or fsUid) or by the data file's owner, named exactly as a save names them, are
// touched; a removal that fails is left for the next start.
void RemoveStaleTemporaryFiles(int folder, const std::string& entry, uid_t dataOwner, uid_t fsUid);

}  // namespace videoklub
