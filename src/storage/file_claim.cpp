#include "storage/file_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/stops.h"
#include "storage/data_file_names.h"
#include "storage/folder_paths.h"
#include "storage/record_file.h"
#include "storage/save_target.h"
#include "storage/storage_stops.h"

namespace videoklub {
namespace {

enum class LockResult { Locked, HeldByWriter, HeldByReader, NotKept };

// A lock of the open file itself, not of the process: it stays while this descriptor is open,
// whatever other descriptors of the file the loads and saves open and close meanwhile. Our
// programs take it for writing, which only a descriptor open for writing can; a lock taken for
// reading is a reader's, who cannot write the file anyway.
LockResult LockWholeFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however the file grows
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        return LockResult::Locked;
    }
    if (errno != EAGAIN && errno != EACCES) {
        return LockResult::NotKept;
    }
    struct flock held {};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &held) == 0 && held.l_type == F_RDLCK) {
        return LockResult::HeldByReader;
    }
    return LockResult::HeldByWriter;
}

std::string LockEntryName(const std::string& entry) {
    return "." + entry + ".lock";
}

// The process that holds the lock on the open file, when the system tells it: the lock itself
// names it on systems that keep the locker's process with such a lock; otherwise the one other
// process that has the file open is it. 0 when neither tells.
long LockHolder(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK && lock.l_pid > 0) {
        return lock.l_pid;
    }
    struct stat file {};
    if (::fstat(fd, &file) != 0) {
        return 0;
    }
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return 0;
    }
    const long self = ::getpid();
    long found = 0;
    bool several = false;
    while (const dirent* process = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) {
            continue;
        }
        const std::string descriptors = std::string("/proc/") + process->d_name + "/fd";
        DIR* open = ::opendir(descriptors.c_str());
        if (open == nullptr) {
            continue;  // a process of another user, or one that has just ended
        }
        while (const dirent* descriptor = ::readdir(open)) {
            struct stat target {};
            if (descriptor->d_name[0] != '.' &&
                ::stat((descriptors + "/" + descriptor->d_name).c_str(), &target) == 0 &&
                target.st_dev == file.st_dev && target.st_ino == file.st_ino) {
                several = several || (found != 0 && found != pid);
                found = pid;
                break;
            }
        }
        ::closedir(open);
    }
    ::closedir(processes);
    return several ? 0 : found;
}

// What the stop of a claim tells of its file.
StopFile ClaimedFile(const std::string& name, StorageCause cause = StorageCause::None,
                     long holder = 0) {
    StopFile file;
    file.path = AbsolutePath(name);
    return WithCause(std::move(file), cause, holder);
}

}  // namespace

// The permission bits of the lock file: those of the data file, where reading is left only to
// those who may also write, so that no mere reader can open it to lock it.
mode_t LockFileMode(mode_t dataMode) {
    mode_t mode = dataMode & 0666;
    for (const mode_t write : {S_IWUSR, S_IWGRP, S_IWOTH}) {
        if ((mode & write) == 0) {
            mode &= ~(write << 1);  // the read bit of the same class
        }
    }
    return mode | S_IRUSR | S_IWUSR;
}

FileClaim::FileClaim(std::uint16_t fileId) : fileId_(fileId) {}

FileClaim::~FileClaim() {
    Release();
}

void FileClaim::Release() {
    if (lockFile_.Valid()) {
        // The lock file goes while it is still locked, and only when its name still leads to
        // it: a program that opened it meanwhile finds its name gone and makes a new one.
        IdentityScope scope(folder_.Identity());
        struct stat held {};
        struct stat named {};
        const std::string lockName = LockEntryName(entry_);
        if (::fstat(lockFile_.Get(), &held) == 0 && folder_.StatusOf(lockName, named) &&
            SameFile(held, named)) {
            ::unlinkat(folder_.Fd(), lockName.c_str(), 0);
        }
        lockFile_.Reset();
    }
    file_.Reset();
    folder_ = Folder();
    namedFolder_ = Folder();
    fileLocked_ = false;
    entry_.clear();
}

void FileClaim::Take(const std::string& name) {
    Release();
    const Folder dataFolder = Folder::OpenDataFolderOf(name);
    if (!dataFolder.Valid()) {
        return;
    }
    PathEnd end;
    const int error = [&] {
        IdentityScope scope(dataFolder.Identity());
        return FollowName(dataFolder.Fd(), SplitPath(name).second, dataFolder.Identity(), end);
    }();
    if (error == LinkRefused) {
        IoErrorStop(AccessDeniedError, CodeLocation{fileId_, OpenForReadingStep},
                    ClaimedFile(name, StorageCause::LinkNotFollowed));
    }
    if (error != 0 || !end.file.Valid()) {
        return;
    }
    // Looked at before it is opened: opening a device may already do something to it, and
    // reading a FIFO would wait for a writer that never comes.
    if (!S_ISREG(end.fileStatus.st_mode)) {
        IoErrorStop(AccessDeniedError, CodeLocation{fileId_, OpenForReadingStep},
                    ClaimedFile(name));
    }
    const FolderIdentity identity =
        IdentityForFile(dataFolder.Identity(), end.throughLink, end.fileStatus);
    IdentityScope scope(identity);
    UniqueFd file(ReopenFile(end.file.Get(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    if (!file.Valid()) {
        return;
    }
    folder_ = Folder(std::move(end.folder), end.folderReadable, end.folderStatus, identity);
    entry_ = std::move(end.entry);
    file_ = std::move(file);
    folder_.SetDataFile(file_.Get());
    if (!SameFile(dataFolder.Status(), folder_.Status())) {
        UniqueFd named(::openat(dataFolder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        const bool readable = named.Valid() && ::fstat(named.Get(), &status) == 0 &&
                              SameFile(status, dataFolder.Status());
        if (!readable) {
            named.Reset(::dup(dataFolder.Fd()));
        }
        if (named.Valid()) {
            namedFolder_ =
                Folder(std::move(named), readable, dataFolder.Status(), dataFolder.Identity());
            namedFolder_.SetDataFile(file_.Get());
        }
    }
    if (!TakeLockFile(name)) {
        const long holder = LockHolder(file_.Get());
        Release();
        IoErrorStop(SharingViolationError, CodeLocation{fileId_, LockStep},
                    ClaimedFile(name, StorageCause::HeldByAnotherProgram, holder));
    }
    switch (LockWholeFile(file_.Get())) {
        case LockResult::HeldByWriter: {
            const long holder = LockHolder(file_.Get());
            Release();
            IoErrorStop(SharingViolationError, CodeLocation{fileId_, LockStep},
                        ClaimedFile(name, StorageCause::HeldByAnotherProgram, holder));
        }
        case LockResult::Locked:
            fileLocked_ = true;
            break;
        case LockResult::HeldByReader:
        case LockResult::NotKept:
            break;
    }
    // Only a program that holds the lock can be sure no save of another is under way.
    if (Locked()) {
        RemoveStaleTemporaryFiles(folder_.Fd(), entry_, FileStatus().st_uid,
                                  identity.borrowed ? identity.uid : ::geteuid());
    }
}

bool FileClaim::TakeLockFile(const std::string& name) {
    const std::string lockName = LockEntryName(entry_);
    const struct stat data = FileStatus();
    // What the data file's bits give, whatever the lock file's own bits are now.
    const mode_t expected = LockFileMode(data.st_mode);
    // A program that gave the lock file up removes it; one opened just then is tried again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        UniqueFd lock(::openat(folder_.Fd(), lockName.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, expected));
        const bool created = lock.Valid();
        struct stat status {};
        if (created) {
            GiveOwners(lock.Get(), data);
            // Whatever the umask left of the bits, and no more.
            [[maybe_unused]] const int kept = ::fchmod(lock.Get(), expected);
        } else if (errno == EEXIST) {
            // Another operator's will do, or one a killed program left: an ordinary file with
            // one link and the bits the data file gives, only locked, never read or written.
            const UniqueFd path(
                ::openat(folder_.Fd(), lockName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!path.Valid() || ::fstat(path.Get(), &status) != 0) {
                continue;  // gone meanwhile
            }
            if (S_ISREG(status.st_mode) && status.st_nlink == 1) {
                lock.Reset(ReopenFile(path.Get(), O_RDWR | O_NOCTTY | O_NONBLOCK));
            }
            // Bits the owner of the file can set right; anyone else's is made anew.
            if (lock.Valid() && (status.st_mode & 0777) != expected &&
                ::fchmod(lock.Get(), expected) != 0) {
                lock.Reset();
            }
            if (!lock.Valid()) {
                ReplaceLockFile(name, lockName, status);
                continue;
            }
        } else {
            return true;  // no lock file to be had here: the file's own lock is all there is
        }
        if (::fstat(lock.Get(), &status) != 0) {
            return true;
        }
        switch (LockWholeFile(lock.Get())) {
            case LockResult::HeldByWriter:
                return false;
            case LockResult::HeldByReader:
                // Our programs lock it for writing: a read lock is no program's at work, only
                // one that keeps everyone out. The file is made anew.
                lock.Reset();
                ReplaceLockFile(name, lockName, status);
                continue;
            case LockResult::NotKept:
                // A file system that keeps no locks: no lock file left behind either.
                if (created) {
                    ::unlinkat(folder_.Fd(), lockName.c_str(), 0);
                }
                return true;
            case LockResult::Locked:
                break;
        }
        struct stat named {};
        if (folder_.StatusOf(lockName, named) && SameFile(named, status)) {
            lockFile_ = std::move(lock);
            return true;
        }
    }
    return true;
}

void FileClaim::ReplaceLockFile(const std::string& name, const std::string& lockName,
                                const struct stat& found) {
    struct stat named {};
    if (!folder_.StatusOf(lockName, named) || !SameFile(named, found)) {
        return;  // another program has made it anew meanwhile
    }
    if (::unlinkat(folder_.Fd(), lockName.c_str(), S_ISDIR(named.st_mode) ? AT_REMOVEDIR : 0) ==
            0 ||
        errno == ENOENT) {
        return;
    }
    const int error = errno;
    Release();
    StopFile file;
    file.path = AbsolutePath(PathInFolder(SplitPath(name).first, lockName));
    file.systemError = error;
    IoErrorStop(AccessDeniedError, CodeLocation{fileId_, LockStep},
                WithCause(std::move(file), StorageCause::LockFileNotOurs));
}

struct stat FileClaim::FileStatus() const {
    struct stat status {};
    ::fstat(file_.Get(), &status);
    return status;
}

FileClaim::NameNow FileClaim::WhereNameLeads(const std::string& name) const {
    if (!Held()) {
        return NameNow::Elsewhere;
    }
    const auto missing = [](int error) { return error == ENOENT || error == ENOTDIR; };
    const Folder dataFolder = Folder::OpenDataFolderOf(name);
    if (!dataFolder.Valid()) {
        return missing(errno) ? NameNow::Nowhere : NameNow::Elsewhere;
    }
    const FolderIdentity& identity = folder_.Identity();
    IdentityScope scope(identity);
    PathEnd end;
    const int error = FollowName(dataFolder.Fd(), SplitPath(name).second, identity, end);
    if (error != 0) {
        return missing(error) ? NameNow::Nowhere : NameNow::Elsewhere;
    }
    const bool claimedFolder = SameFile(end.folderStatus, folder_.Status());
    if (!end.file.Valid()) {
        return claimedFolder && end.entry == entry_ ? NameNow::Deleted : NameNow::Nowhere;
    }
    return claimedFolder && SameFile(end.fileStatus, FileStatus()) ? NameNow::LeadsHere
                                                                   : NameNow::Elsewhere;
}

int FileClaim::Reopen(int flags) const {
    IdentityScope scope(folder_.Identity());
    return ReopenFile(file_.Get(), flags);
}

void FileClaim::Replaced(int fd) {
    file_.Reset(fd);
    folder_.SetDataFile(file_.Get());
    namedFolder_.SetDataFile(file_.Get());
    fileLocked_ = LockWholeFile(file_.Get()) == LockResult::Locked;
}

}  // namespace videoklub
