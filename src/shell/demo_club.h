// A small demo club to try the program out on: eight films of every genre, some on the shelf
// and some rented out, and four members, one of whom has the rented cassettes. Written through
// the program's own saves, so the files are exactly what the program itself would write.
#pragma once

#include <string>

namespace videoklub {

enum class DemoClubResult {
    Written,           // both data files are in the directory now
    DataFilesPresent,  // the directory already held a film or member file: nothing written
    DirectoryUnusable  // no such directory, or it cannot be entered or listed: nothing written
};

// Writes Filmovi.dat (eight films, newest first, then empty slots) and Clanovi.dat (four
// members) into the directory. Never replaces a club's data: a directory holding an entry
// named like either data file, whatever the case of its letters, is left as it is. A failed save
// ends through the I/O-error stop, the film file written before the member file.
DemoClubResult WriteDemoClub(const std::string& directory);

}  // namespace videoklub
