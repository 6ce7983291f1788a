#include "storage/claim_query.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/stops.h"
#include "storage/data_file_names.h"
#include "storage/record_file.h"

namespace videoklub {

bool ClaimedByRunningProgram(const std::string& name) {
    // Only an ordinary file is opened: opening a device may already do something to it.
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Asks whether a write lock of the whole file could be had; a claim stands in its way.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    const bool claimed = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return claimed;
}

std::optional<FileStamp> StampOf(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileStamp{status.st_dev,         status.st_ino,          status.st_size,
                     status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
                     status.st_ctim.tv_nsec};
}

std::string FolderHoldingFile(const std::string& name) {
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr) {
        return SplitPath(name).first;
    }
    std::string folder = SplitPath(real).first;
    std::free(real);
    return folder;
}

void LookAtDataFile(const std::string& name, std::uint16_t fileId) {
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        IoErrorStop(AccessDeniedError, CodeLocation{fileId, OpenForReadingStep});
    }
}

}  // namespace videoklub
