// What the storage layer tells in an I/O-error stop beyond the system's error: the causes it
// puts in a StopFile (base/stops.h) and how the hint code reads them back.
#pragma once

#include <cstdint>

#include "base/stops.h"

namespace videoklub {

enum class StorageCause : std::uint8_t {
    None = 0,
    // A symbolic link the program does not follow stands where the data file's name leads.
    LinkNotFollowed = 1,
    // The name now leads to another file than the one the start loaded.
    LeadsElsewhere = 2,
    // Another program has claimed the file; the cause's number is its process, when the system
    // tells it (else 0).
    HeldByAnotherProgram = 3,
    // The file is a data file's lock file (".<name>.lock") that is not the program's own (its
    // bits are not those the data file gives, or only a reader's lock holds it, or it is no
    // ordinary file), and it could not be made anew; the stop's system error says why.
    LockFileNotOurs = 4,
    // The system refused the file to the identity the super-user borrowed in another user's
    // folder (path_walk.h); the cause's number is that user.
    BorrowedIdentity = 5,
    // The name leads to no file any more, and not to the place where the start found the file
    // it loaded (a folder on the way, or a link, is gone or was renamed).
    LeadsNowhere = 6,
};

inline StopFile WithCause(StopFile file, StorageCause cause, long number = 0) {
    file.cause = static_cast<std::uint8_t>(cause);
    file.causeNumber = number;
    return file;
}

inline StorageCause CauseOf(const StopFile& file) {
    return static_cast<StorageCause>(file.cause);
}

// The process that holds a data file another program has claimed; 0 when not known.
inline long LockHolderOf(const StopFile& file) {
    return CauseOf(file) == StorageCause::HeldByAnotherProgram ? file.causeNumber : 0;
}

// The user whose identity was borrowed when the system refused a file to it; -1 when none was.
inline long BorrowedUserOf(const StopFile& file) {
    return CauseOf(file) == StorageCause::BorrowedIdentity ? file.causeNumber : -1;
}

}  // namespace videoklub
