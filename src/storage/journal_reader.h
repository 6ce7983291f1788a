// Reading a session journal found in a data folder: its header and its entries up to the last
// whole one (a torn last entry is no entry), whether it marks a save in place, and setting a
// journal that is not to be applied aside under a name of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/folder.h"
#include "storage/journal_format.h"

namespace videoklub {

// A journal as it was found in the folder.
struct JournalFound {
    enum class State {
        None,      // no journal
        Unusable,  // something that is no journal of this program's (cut header, garbage,
                   // another version, not an ordinary file): never applied
        Read,      // a journal; its entries up to the last whole one
    };
    State state = State::None;
    // Why it is unusable, for the line that says so.
    std::string why;
    FileIdentity films;
    FileIdentity members;
    struct Entry {
        JournalEntryKind kind;
        std::vector<std::uint8_t> payload;
    };
    std::vector<Entry> entries;
    // The bytes up to the end of the last whole entry; what follows is a torn entry.
    std::uint64_t wholeLength = 0;
    std::uint64_t headerChecksum = 0;
};

// The journal in the folder (the claimed member file's, or the one a reader found the member
// file in), where dataFileBytes are the two data files' sizes together. It is read only when
// it is an ordinary file of the program's own (Folder::OpenOwnFile: never through a link, and
// of the expected owner) and no larger than JournalRoom(dataFileBytes), a piece at a time;
// anything else is Unusable, with why, and never read. Another file of the folder by its name
// (a journal kept aside) is read the same way.
JournalFound ReadJournal(const Folder& folder, std::uint64_t dataFileBytes,
                         std::string_view name = JournalFileName);
// The same in the folder of that path ("" the current directory), with the sizes of the data
// files' entries there (no link followed; a missing one counts 0).
JournalFound ReadJournal(const std::string& folder);

// True when the journal holds a Contents entry for that file: its end of work writes it in
// place, over its old bytes, or was cut short doing so, and until the journal goes the file
// may be part old, part new. A save in place puts the entry on the disk before it overwrites
// the first byte, and the journal goes only once both files are saved.
bool MarksSaveInPlace(const JournalFound& found, std::uint8_t contentsId);

// Renames the journal to the first free AsideJournalName.N beside it (never over an entry of
// that name, whatever it is, and never through a link) and flushes the folder;
// the new entry name, or empty when it could not be renamed (then it stays where it is).
std::string KeepJournalAside(const Folder& folder);
// The same in the folder of that path; the new path, or empty.
std::string KeepJournalAside(const std::string& folder);

}  // namespace videoklub
