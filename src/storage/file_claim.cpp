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
#include "storage/folders.h"
#include "storage/record_file.h"
#include "storage/save_target.h"

namespace videoklub {
namespace {

enum class LockResult { Locked, HeldElsewhere, NotKept };

// A lock of the open file itself, not of the process: it stays while this descriptor is open,
// whatever other descriptors of the file the loads and saves open and close meanwhile.
LockResult LockWholeFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however the file grows
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        return LockResult::Locked;
    }
    if (errno == EAGAIN || errno == EACCES) {
        return LockResult::HeldElsewhere;
    }
    return LockResult::NotKept;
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
StopFile ClaimedFile(const std::string& name, long holder = 0) {
    StopFile file;
    file.path = AbsolutePath(name);
    file.holder = holder;
    return file;
}

}  // namespace

FileClaim::FileClaim(std::uint16_t fileId) : fileId_(fileId) {}

FileClaim::~FileClaim() {
    Release();
}

void FileClaim::Release() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

void FileClaim::Take(const std::string& name) {
    Release();
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        return;
    }
    // Looked at before it is opened: opening a device may already do something to it, and
    // reading a FIFO would wait for a writer that never comes.
    if (!S_ISREG(status.st_mode)) {
        IoErrorStop(AccessDeniedError, CodeLocation{fileId_, OpenForReadingStep},
                    ClaimedFile(name));
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The name may have been given to something else since it was looked at.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        IoErrorStop(AccessDeniedError, CodeLocation{fileId_, OpenForReadingStep},
                    ClaimedFile(name));
    }
    switch (LockWholeFile(fd)) {
        case LockResult::HeldElsewhere: {
            const long holder = LockHolder(fd);
            ::close(fd);
            IoErrorStop(SharingViolationError, CodeLocation{fileId_, LockStep},
                        ClaimedFile(name, holder));
        }
        case LockResult::NotKept:
            ::close(fd);
            return;
        case LockResult::Locked:
            break;
    }
    fd_ = fd;
    // Only a program that holds the file can be sure no save of another is under way.
    RemoveStaleTemporaryFiles(SaveTarget(name));
}

}  // namespace videoklub
