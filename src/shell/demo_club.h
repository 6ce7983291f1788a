// A small demo club to try the program out on: eight films of every genre, some on the shelf
// and some rented out, and four members, one of whom has the rented cassettes. Written through
// the program's own saves, so the files are exactly what the program itself would write.
#pragma once

#include <string>

namespace videoklub {

enum class DemoClubResult {
    Written,            // both data files are in the directory now (made for them if missing)
    DataFilesPresent,   // the directory already held a film or member file: nothing written
    DirectoryUnusable,  // the directory cannot be entered or listed: nothing written
    NotADirectory,      // the path names a file that is not a directory: nothing written
    NotWritable,        // no file can be made in the directory: nothing written
    NotCreated          // the missing directory could not be made: nothing written
};

// Writes Filmovi.dat (eight films, newest first, then empty slots) and Clanovi.dat (four
// members) into the directory, which is made first (with the directories above it) when it
// does not exist. Never replaces a club's data: a directory holding an entry named like either
// data file, whatever the case of its letters, is left as it is. A failed save ends through
// the I/O-error stop, the film file written before the member file; when the member file
// fails, the new film file is taken away again, so no half club is left.
DemoClubResult WriteDemoClub(const std::string& directory);

}  // namespace videoklub
