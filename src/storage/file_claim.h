// A data file held for one program for as long as it runs. The claim keeps the file it found
// open, and the folder that holds it, so every later load and save reaches that very file
// however its name changes meanwhile; a lock keeps a second program from working on the same
// file. The lock goes with the process, however it ends.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "storage/path_walk.h"

namespace videoklub {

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

    // What the claim holds, for the loads and saves of that file and for the files of the
    // program's own that lie beside it (the journal, copies of a data file). All of them are
    // reached with the folder's identity taken (path_walk.h).
    const FolderIdentity& Identity() const { return identity_; }
    // The folder that holds the claimed file, opened for reading where it can be.
    int FolderFd() const { return folder_.Get(); }
    bool FolderReadable() const { return folderReadable_; }
    const struct stat& FolderStatus() const { return folderStatus_; }
    // The claimed file, opened for reading and writing, and its name in that folder.
    int FileFd() const { return file_.Get(); }
    const std::string& Entry() const { return entry_; }
    // The claimed file's status now (its owner, group and permission bits).
    struct stat FileStatus() const;

    // Whether the name leads now, by the same rules, to the claimed file in the claimed folder.
    bool NameLeadsHere(const std::string& name) const;
    // Opens the claimed file anew (a descriptor of its own, at the start) with the flags.
    // -1 and errno when it cannot be opened.
    int Reopen(int flags) const;
    // The file that a save put in the claimed file's place becomes the claimed file; fd is
    // a descriptor of it, which the claim takes over.
    void Replaced(int fd);

    // The files of the program's own beside the claimed file. Each takes the folder's identity
    // for its call. An entry is a plain name in the claimed folder, no path.
    //
    // Creates a new file of that entry name (never an existing one, never through a link),
    // for reading and writing, given the claimed file's owner and group where they can be
    // given (else its group alone where that can be), with the permission bits `mode` (the
    // claimed file's bits are what a copy of it takes). -1 and errno when it cannot be made.
    int CreateOwnFile(const std::string& entry, mode_t mode) const;
    // Opens a file of the program's own for reading and writing: an ordinary file with one
    // link, owned by the one who runs the program or by the claimed file's owner; anything
    // else is refused with EACCES without being opened. -1 and errno otherwise.
    int OpenOwnFile(const std::string& entry) const;
    // Renames an entry over another, removes one, flushes the folder's entries to the disk
    // (0 on a folder or file system that cannot be flushed). 0 or the system's error code.
    int RenameEntry(const std::string& from, const std::string& to) const;
    int RemoveEntry(const std::string& entry) const;
    int SyncFolder() const;

  private:
    void Release();
    // Takes the lock file beside the claimed file; false when another program holds it.
    bool TakeLockFile();

    std::uint16_t fileId_;
    FolderIdentity identity_;
    UniqueFd folder_;
    bool folderReadable_ = false;
    struct stat folderStatus_ {};
    std::string entry_;
    UniqueFd file_;
    UniqueFd lockFile_;
    bool fileLocked_ = false;
};

}  // namespace videoklub
