/*
 * Carries out the descriptor operations and tells the fault seam of them: a write first asks the
 * seam how many bytes it may put, and the seam hears of a write or flush only once it has
 * succeeded.
 */
#include "storage/descriptors.h"

#include <unistd.h>

#include <cerrno>

#include "storage/fault_seam.h"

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
        // The seam may allow fewer bytes than are left, so a short write is ordinary here and the
        // loop comes back for the rest.
        const ssize_t n = ::write(fd, next + put, SeamWriting(fd, size - put));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n > 0) {
            SeamWrote(fd, static_cast<std::size_t>(n));
        }
        if (n <= 0) {
            if (n == 0) {
                // A write that returns 0 sets no errno, and the caller would otherwise read a
                // stale one.
                errno = ENOSPC;
            }
            return done(false);
        }
        put += static_cast<std::size_t>(n);
    }
    return done(true);
}

bool FlushData(int fd) {
    const bool flushed = ::fdatasync(fd) == 0 || errno == EINVAL;
    if (flushed) {
        SeamFlushed(fd);
    }
    return flushed;
}

bool FlushFile(int fd) {
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    if (flushed) {
        SeamFlushed(fd);
    }
    return flushed;
}

int SyncFolder(int folderFd) {
    if (::fsync(folderFd) != 0 && errno != EINVAL && errno != EROFS) {
        return errno;
    }
    SeamFolderFlushed(folderFd);
    return 0;
}

}  // namespace videoklub
