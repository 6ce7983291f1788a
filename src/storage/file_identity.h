// What tells a data file's contents from any later change: the identity a load takes of the
// file as its bytes pass, and the size and hash of the contents a save writes, taken as its
// bytes go to the file. The session journal keeps both, so that a start can tell whether the
// files hold the bytes a journal was written on.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "storage/content_hash.h"

namespace videoklub {

// A data file as a load found it: where it lies (device and inode), its size, the time of its
// last change, and the hash of all its bytes (content_hash.h).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t contentHash = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The size and hash of a file's bytes.
struct FileContents {
    std::uint64_t size = 0;
    std::uint64_t contentHash = 0;
    bool operator==(const FileContents&) const = default;
};

inline FileContents ContentsOf(const FileIdentity& identity) {
    return {identity.size, identity.contentHash};
}

// Whether two identities are of one file (device and inode), whatever it holds by now.
inline bool SamePlace(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// The size and hash of bytes at hand.
FileContents ContentsOfBytes(std::span<const std::uint8_t> bytes);

// The size and hash of bytes handed over in pieces as they pass, in order.
class PassingContents {
  public:
    void Add(std::span<const std::uint8_t> bytes) {
        hash_.Add(bytes);
        size_ += bytes.size();
    }
    FileContents Value() const { return {size_, hash_.Value()}; }

  private:
    ContentHash hash_;
    std::uint64_t size_ = 0;
};

// The identity of the file of that status whose bytes, all of them, had those contents.
FileIdentity IdentityOf(const struct stat& status, const FileContents& contents);

// The identity of an open ordinary file, its bytes read from its start to its end (a second
// reading, for those who look at a file after the load: a stop's hint); empty when it cannot be
// read or is no ordinary file.
std::optional<FileIdentity> IdentityOfOpenFile(int fd);
// The contents of the ordinary file at that path, which must not be a symbolic link itself
// (a file of the program's own beside the data files: a backup); empty when it cannot be read.
std::optional<FileContents> ContentsOfFileAt(const std::string& path);

}  // namespace videoklub
