// The descriptors every file of the program is reached through: a descriptor that closes
// itself, writing all of a buffer, and flushing a file's data or a folder's entries to the
// disk. Each is written once here; the fault seam (fault_seam.h) sees every write and flush.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <utility>

namespace videoklub {

// A file descriptor that closes itself.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Writes all the bytes to the descriptor, going on after an interrupted or partial write.
// False when a write fails, with errno set (ENOSPC for a write that took nothing); `written`,
// when given, is the number of bytes the file took before that.
bool WriteAll(int fd, const void* bytes, std::size_t size, std::size_t* written = nullptr);

// Puts the file's data on the disk (fdatasync): enough for a file whose size is all of its
// status that matters. False with errno set; a file system that has no flush of its own for a
// file (EINVAL) has written the data already.
bool FlushData(int fd);
// The same with the file's whole status (fsync).
bool FlushFile(int fd);

// Flushes a folder's entries to the disk, so a file made, renamed or removed in it stays so
// after a power failure. 0, or the system's error code; a folder or file system that cannot be
// flushed (EINVAL, EROFS) has nothing to report.
int SyncFolder(int folderFd);

// Whether both name the same file or folder.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace videoklub
