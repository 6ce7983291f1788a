// How a data file's name is followed to the file itself in a folder that others may share:
// descriptor by descriptor, so that a name changed on the way can lead nowhere but to a
// refusal, with the rules on whose links are followed and whose identity the files are reached
// with.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
// False when a write fails, with errno set (ENOSPC for a write that took nothing).
bool WriteAll(int fd, const void* bytes, std::size_t size);

// Whose file-system identity a data folder's files are reached with. The super-user working in
// a folder that belongs to another user takes that user's identity (the user, a group and the
// groups) for the folder's files, so it reads, writes, creates, re-owns and removes there only
// what the owner could; every other user works as itself, since it cannot take another's.
struct FolderIdentity {
    bool borrowed = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// The identity for a folder of that status.
FolderIdentity IdentityFor(const struct stat& folder);

// Takes a borrowed identity for as long as it lives; one that is not borrowed changes nothing.
class IdentityScope {
  public:
    explicit IdentityScope(const FolderIdentity& identity);
    ~IdentityScope();
    IdentityScope(const IdentityScope&) = delete;
    IdentityScope& operator=(const IdentityScope&) = delete;

  private:
    bool taken_ = false;
    uid_t oldUid_ = 0;
    gid_t oldGid_ = 0;
    std::vector<gid_t> oldGroups_;
};

// The folder part of a name ("" the current directory), opened as the one who runs the program
// (the operator chose it), with its status. -1 and errno when it cannot be opened.
int OpenDataFolder(const std::string& name, struct stat& status);

// Where a name leads: the folder that holds the file itself (opened for reading where it can
// be, so it can be listed and flushed, else as a path only), the entry name there, and the file
// as a path, never opened for reading or writing, with its status. No file when the entry does
// not exist.
struct PathEnd {
    UniqueFd folder;
    bool folderReadable = false;
    struct stat folderStatus {};
    std::string entry;
    UniqueFd file;
    struct stat fileStatus {};
};

// What FollowName returns besides the system's error codes: a link that is not followed.
inline constexpr int LinkRefused = -1;

// Follows an entry of the data folder through its symbolic links, as many as the system would.
// A link in a folder that others can write (its group or everyone) is followed only when it
// belongs to the one who runs the program, to the borrowed identity's user or to the folder's
// owner; a file reached through a link of another user must be one that user may read and
// write. Every folder on the way is opened without following a link the rules do not allow.
// Returns 0 (the end found, the file itself there or missing), LinkRefused, or the system's
// error code. The caller has taken the identity already.
int FollowName(int dataFolder, const std::string& entry, const FolderIdentity& identity,
               PathEnd& end);

// Opens the ordinary file that a path descriptor is for with the flags: that very file, not one
// that has taken its name since (it takes the system's /proc). -1 and errno when it cannot be
// opened.
int ReopenFile(int pathFd, int flags);

// Whether both name the same file or folder.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace videoklub
