// The one handle on a folder the program keeps files in: the folder's descriptor and the
// identity its files are reached with (path_walk.h). The claim of a data file holds the folder
// it found the file in, and the record files, the session journal and the day's backups all
// work through it; a reader beside a running program (the export, the check) opens one by its
// path. Every entry is a plain name in the folder, reached by the folder's descriptor, never
// through a link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>

#include "storage/descriptors.h"
#include "storage/path_walk.h"

namespace videoklub {

class Folder {
  public:
    // No folder: every operation fails with EBADF.
    Folder() = default;
    // A folder found by a walk (path_walk.h): its descriptor (opened for reading where it
    // could be, else as a path only), its status and the identity its files are reached with.
    Folder(UniqueFd fd, bool readable, const struct stat& status, FolderIdentity identity);
    Folder(Folder&&) = default;
    Folder& operator=(Folder&&) = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder of that path ("" the current directory), opened as the one who runs the
    // program, which keeps its own identity there (a reader's, or a test's). An invalid
    // Folder, with errno set, when it cannot be opened.
    static Folder Open(const std::string& path);
    // The folder part of a data file's name ("" the current directory), opened as a path
    // only, with the identity IdentityFor gives it: where a claim's or a save's walk starts.
    static Folder OpenDataFolderOf(const std::string& fileName);

    bool Valid() const { return fd_.Valid(); }
    // Why an invalid Folder could not be opened (errno); EBADF for one never opened.
    int OpenError() const { return openError_; }
    int Fd() const { return fd_.Get(); }
    // Whether the descriptor was opened for reading, so the folder can be listed and flushed.
    bool Readable() const { return readable_; }
    const struct stat& Status() const { return status_; }
    const FolderIdentity& Identity() const { return identity_; }
    // A descriptor of the same folder, opened anew for reading (for listing it); -1 and errno.
    int OpenForListing() const;

    // The data file the program's own files in the folder belong with: they take its owner,
    // group and permission bits, and a file of ours is opened only when it belongs to the one
    // who runs the program or to that file's owner. fd is the holder's descriptor of it (the
    // claim's), which must stay open while the folder uses it; -1 for none.
    void SetDataFile(int fd) { dataFile_ = fd; }
    // The data file's status now; empty without one.
    std::optional<struct stat> DataFileStatus() const;

    // The entry's status, the link itself where it is one; false (errno set) when there is none.
    bool StatusOf(const std::string& entry, struct stat& status) const;
    // Creates a new file of ours (never an existing one, never through a link) for reading and
    // writing, given the data file's owner and group where they can be given (else its group
    // alone where that can be) and its read and write bits; without a data file the file is
    // the runner's alone (0600). -1 and errno when it cannot be made.
    // `bits` narrows the permission bits further (those the file takes are never more than
    // the data file's and these), before anyone else could open it.
    int CreateOwnFile(const std::string& entry, mode_t bits = 0666) const;
    // Opens a file of ours with the flags (O_RDONLY or O_RDWR): an ordinary file; with a data
    // file, also one with a single link owned by the one who runs the program (or the borrowed
    // identity's user) or by the data file's owner. Anything else is refused with EACCES
    // without being opened. -1 and errno otherwise.
    int OpenOwnFile(const std::string& entry, int flags) const;
    // Renames an entry over another, removes one, flushes the folder's entries to the disk
    // (0 on a folder that was not opened for reading, or a file system that cannot be flushed).
    // 0 or the system's error code. Each takes the folder's identity for its call.
    int Rename(const std::string& from, const std::string& to) const;
    // The same, but never over an existing entry: EEXIST when `to` exists (on a file system
    // that cannot rename so, `to` is looked at just before the rename).
    int RenameNoReplace(const std::string& from, const std::string& to) const;
    int Remove(const std::string& entry) const;
    int Sync() const;

  private:
    UniqueFd fd_;
    bool readable_ = false;
    struct stat status_ {};
    FolderIdentity identity_;
    int dataFile_ = -1;
    int openError_ = EBADF;
};

// Gives a file of ours the data file's owner and group, or its group alone where only that
// can be given (a member of the group makes it).
void GiveOwners(int fd, const struct stat& data);

}  // namespace videoklub
