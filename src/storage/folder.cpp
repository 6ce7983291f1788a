/*
 * Opens a folder once and then reaches its entries relative to that descriptor, so renaming or
 * replacing the folder's path later does not redirect the work. The calls that create, open,
 * rename or remove an entry hold an IdentityScope while they run. SetDataFile has to come first
 * where new files should take the data file's owner and mode, and where the stricter ownership
 * test of OpenOwnFile should apply. Renames and removals are bracketed by Seam calls, the second
 * of which is reached only on success.
 */
#include "storage/folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "storage/data_file_names.h"
#include "storage/fault_seam.h"

namespace videoklub {

constexpr mode_t OwnFileBits = 0666;

Folder::Folder(UniqueFd fd, bool readable, const struct stat& status, FolderIdentity identity)
    : fd_(std::move(fd)), readable_(readable), status_(status), identity_(std::move(identity)) {}

Folder Folder::Open(const std::string& path) {
    const char* name = path.empty() ? "." : path.c_str();
    UniqueFd fd(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool readable = fd.Valid();
    if (!readable) {
        // A folder that may be searched but not listed still opens with O_PATH, which needs no
        // read permission on it. Entries can then be reached, but readable stays false and Sync
        // does nothing.
        fd.Reset(::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    struct stat status {};
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0) {
        Folder none;
        // errno is kept before the return closes anything. After two failed opens it is the error
        // of the O_PATH attempt, not of the first.
        none.openError_ = errno;
        return none;
    }
    return Folder(std::move(fd), readable, status, FolderIdentity{});
}

Folder Folder::OpenDataFolderOf(const std::string& fileName) {
    const std::string directory = SplitPath(fileName).first;
    UniqueFd fd(
        ::open(directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0) {
        return {};
    }
    FolderIdentity identity = IdentityFor(status);
    return Folder(std::move(fd), false, status, std::move(identity));
}

int Folder::OpenForListing() const {
    // Opening "." anew gives a descriptor with its own directory offset, so a listing starts at
    // the beginning and may be closed without touching fd_. It also gives a readable descriptor
    // where fd_ is a path only.
    return ::openat(fd_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::optional<struct stat> Folder::DataFileStatus() const {
    struct stat status {};
    // The status is read anew at each call, so a change of the data file's owner or mode counts
    // for the next file made or opened.
    if (dataFile_ < 0 || ::fstat(dataFile_, &status) != 0) {
        return std::nullopt;
    }
    return status;
}

bool Folder::StatusOf(const std::string& entry, struct stat& status) const {
    return ::fstatat(fd_.Get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

int Folder::CreateOwnFile(const std::string& entry, mode_t bits) const {
    IdentityScope scope(identity_);
    // The file starts as 0600 and gets wider bits only after its owner and group are settled, so
    // the group it was created with never gains access meant for the data file's group.
    const int fd = ::openat(fd_.Get(), entry.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return -1;
    }
    SeamEntryMade(fd_.Get(), entry);
    if (const auto data = DataFileStatus()) {
        GiveOwners(fd, *data);
        // fchmod is not subject to the umask, so the result is exactly the three masks combined: a
        // data file of 0664 with bits 0640 gives 0640. Execute and set-id bits fall away through
        // OwnFileBits. A failure leaves the file at its narrower mode and is not reported.
        [[maybe_unused]] const int kept = ::fchmod(fd, data->st_mode & OwnFileBits & bits);
    }
    return fd;
}

int Folder::OpenOwnFile(const std::string& entry, int flags) const {
    IdentityScope scope(identity_);
    // O_PATH gets hold of the entry without opening its contents, so a device or FIFO is not set
    // off by the look. With O_NOFOLLOW a symbolic link yields the link itself, which fails S_ISREG
    // below.
    const UniqueFd path(::openat(fd_.Get(), entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!path.Valid()) {
        return -1;
    }
    struct stat status {};
    if (::fstat(path.Get(), &status) != 0) {
        return -1;
    }
    bool ours = S_ISREG(status.st_mode);
    if (const auto data = DataFileStatus()) {
        const uid_t runner = identity_.borrowed ? identity_.uid : ::geteuid();
        ours = ours && status.st_nlink == 1 &&
               (status.st_uid == runner || status.st_uid == ::geteuid() ||
                status.st_uid == data->st_uid);
    }
    if (!ours) {
        errno = EACCES;
        return -1;
    }
    // The reopening starts from the descriptor just checked, not from the name, so an entry
    // swapped in under that name meanwhile is not what gets opened.
    return ReopenFile(path.Get(), flags | O_NOCTTY | O_NONBLOCK);
}

int Folder::Rename(const std::string& from, const std::string& to) const {
    IdentityScope scope(identity_);
    SeamReplacing(fd_.Get(), from, to);
    if (::renameat(fd_.Get(), from.c_str(), fd_.Get(), to.c_str()) != 0) {
        return errno;
    }
    SeamRenamed(fd_.Get(), from, to);
    return 0;
}

int Folder::RenameNoReplace(const std::string& from, const std::string& to) const {
    IdentityScope scope(identity_);
    SeamReplacing(fd_.Get(), from, to);
    if (::renameat2(fd_.Get(), from.c_str(), fd_.Get(), to.c_str(), RENAME_NOREPLACE) != 0) {
        // EINVAL is taken to mean that the file system lacks RENAME_NOREPLACE; other errors,
        // EEXIST among them, go straight back. The fallback looks at the target without following
        // links, so even a dangling link counts as existing.
        if (errno != EINVAL) {
            return errno;
        }
        struct stat status {};
        if (::fstatat(fd_.Get(), to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            return EEXIST;
        }
        if (::renameat(fd_.Get(), from.c_str(), fd_.Get(), to.c_str()) != 0) {
            return errno;
        }
    }
    SeamRenamed(fd_.Get(), from, to);
    return 0;
}

int Folder::Remove(const std::string& entry) const {
    IdentityScope scope(identity_);
    SeamRemoving(fd_.Get(), entry);
    if (::unlinkat(fd_.Get(), entry.c_str(), 0) != 0) {
        return errno;
    }
    SeamRemoved(fd_.Get(), entry);
    return 0;
}

int Folder::Sync() const {
    return readable_ ? SyncFolder(fd_.Get()) : 0;
}

void GiveOwners(int fd, const struct stat& data) {
    struct stat made {};
    if (::fstat(fd, &made) != 0 || (made.st_uid == data.st_uid && made.st_gid == data.st_gid)) {
        return;
    }
    // Giving a file to another user usually needs privilege, while an owner may pass it to a group
    // of its own. Hence the second try, where a uid of -1 leaves the owner unchanged.
    if (::fchown(fd, data.st_uid, data.st_gid) != 0 && made.st_gid != data.st_gid) {
        [[maybe_unused]] const int given = ::fchown(fd, static_cast<uid_t>(-1), data.st_gid);
    }
}

}  // namespace videoklub
