#include "storage/file_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/stops.h"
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
        IoErrorStop(AccessDeniedError, CodeLocation{fileId_, OpenForReadingStep});
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The name may have been given to something else since it was looked at.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        IoErrorStop(AccessDeniedError, CodeLocation{fileId_, OpenForReadingStep});
    }
    switch (LockWholeFile(fd)) {
        case LockResult::HeldElsewhere:
            ::close(fd);
            IoErrorStop(SharingViolationError, CodeLocation{fileId_, LockStep});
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
