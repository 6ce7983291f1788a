#include "storage/descriptors.h"

#include <unistd.h>

#include <cerrno>

namespace videoklub {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

bool WriteAll(int fd, const void* bytes, std::size_t size, std::size_t* written) {
    const char* next = static_cast<const char*>(bytes);
    std::size_t put = 0;
    const auto done = [&](bool whole) {
        if (written != nullptr) {
            *written = put;
        }
        return whole;
    };
    while (put < size) {
        const ssize_t n = ::write(fd, next + put, size - put);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return done(false);
        }
        put += static_cast<std::size_t>(n);
    }
    return done(true);
}

bool FlushData(int fd) {
    return ::fdatasync(fd) == 0 || errno == EINVAL;
}

bool FlushFile(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL;
}

int SyncFolder(int folderFd) {
    if (::fsync(folderFd) != 0 && errno != EINVAL && errno != EROFS) {
        return errno;
    }
    return 0;
}

}  // namespace videoklub
