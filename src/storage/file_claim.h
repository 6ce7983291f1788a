// A data file held for one program for as long as it runs. The claim keeps the file it found
// open, and the folder that holds it, so every later load and save reaches that very file
// however its name changes meanwhile; a lock keeps a second program from working on the same
// file. The lock goes with the process, however it ends.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "storage/folder.h"

namespace videoklub {

// The permission bits of the lock file beside a data file of that mode: the data file's, where
// reading is left only to those who may also write, so that no mere reader can open it to lock
// it; its owner may always read and write it.
mode_t LockFileMode(mode_t dataMode);

class FileClaim {
  public:
    // fileId names the file in the code location of a report line.
    explicit FileClaim(std::uint16_t fileId);
    ~FileClaim();  // gives the file up
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

    // Claims the file of that name, its symbolic links followed as path_walk.h says. A file
    // that is not an ordinary file (a directory, a FIFO, a device), or a link that is not
    // followed, ends the program with 5 before the file is opened for reading or writing; a
    // file another program has claimed ends it with 32. The lock lives in a lock file beside
    // the file (".<name>.lock", which only those who may write the file can open) and on the
    // file itself; a lock that a mere reader of the file holds is no reason to stop. Once the
    // file is locked, the temporary files of earlier saves left beside it are removed. A file
    // that is missing or cannot be opened in read-write mode is left unclaimed, for the load
    // to report in its turn. On a file system that keeps no locks the file is held unlocked.
    void Take(const std::string& name);
    // Whether the claim holds a file (locked or not).
    bool Held() const { return file_.Valid(); }
    // Whether the claim holds the lock of its file.
    bool Locked() const { return lockFile_.Valid() || fileLocked_; }

    // The folder that holds the claimed file, opened for reading where it can be, with the
    // identity its files are reached with (path_walk.h): the loads and saves of the file and
    // the program's own files beside it (the journal, the backups) all work through it, and
    // its data file is the claimed one.
    const Folder& DataFolder() const { return folder_; }
    // The folder the file's name lies in, where the program was started on it: the claimed
    // folder itself unless the name is a link into another folder. Each such folder keeps its
    // own session journal, so two club folders whose files link to one shared file never take
    // each other's journal. Opened for reading where it can be, with the identity IdentityFor
    // gives it (the claim's own where it is the claimed folder); its data file is the claimed one.
    const Folder& NamedFolder() const { return namedFolder_.Valid() ? namedFolder_ : folder_; }
    // The claimed file, opened for reading and writing, and its name in that folder.
    int FileFd() const { return file_.Get(); }
    const std::string& Entry() const { return entry_; }
    // The claimed file's status now (its owner, group and permission bits).
    struct stat FileStatus() const;

    // Where the name leads now, by the same rules: to the claimed file; to no file, in the
    // claimed folder by the claimed file's entry name (the file was deleted while the program
    // ran); to no file anywhere else (a folder on the way, or a link, is gone or was renamed);
    // or to something else (another file, or a link that is not followed).
    enum class NameNow { LeadsHere, Deleted, Nowhere, Elsewhere };
    NameNow WhereNameLeads(const std::string& name) const;
    bool NameLeadsHere(const std::string& name) const {
        return WhereNameLeads(name) == NameNow::LeadsHere;
    }
    // Opens the claimed file anew (a descriptor of its own, at the start) with the flags.
    // -1 and errno when it cannot be opened.
    int Reopen(int flags) const;
    // The file that a save put in the claimed file's place becomes the claimed file; fd is
    // a descriptor of it, which the claim takes over.
    void Replaced(int fd);

  private:
    void Release();
    // Takes the lock file beside the claimed file; false when another program holds it. A
    // lock file that is not what the data file's bits give, or that only a reader's lock
    // holds, is made anew; where it cannot be removed, the program ends with 5 and names it.
    bool TakeLockFile(const std::string& name);
    void ReplaceLockFile(const std::string& name, const std::string& lockName,
                         const struct stat& found);

    std::uint16_t fileId_;
    Folder folder_;
    // Invalid while the name lies in the claimed folder itself.
    Folder namedFolder_;
    std::string entry_;
    UniqueFd file_;
    UniqueFd lockFile_;
    bool fileLocked_ = false;
};

}  // namespace videoklub
