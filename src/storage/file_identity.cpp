/*
 * Turns bytes in memory, behind a descriptor or at a path into a size and hash, and joins these
 * with an fstat result where an identity is wanted. The memory and the descriptor routes feed the
 * same accumulator, PassingContents. The path route goes through the descriptor route and then
 * drops device, inode and time.
 */
#include "storage/file_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "storage/descriptors.h"

namespace videoklub {

FileContents ContentsOfBytes(std::span<const std::uint8_t> bytes) {
    PassingContents contents;
    contents.Add(bytes);
    return contents.Value();
}

FileIdentity IdentityOf(const struct stat& status, const FileContents& contents) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    // The size is the count of bytes hashed, not st_size, so size and hash describe the same bytes
    // even if the file grew after the fstat.
    identity.size = contents.size;
    identity.modifiedNs =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    identity.contentHash = contents.contentHash;
    return identity;
}

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    PassingContents contents;
    std::vector<std::uint8_t> piece(std::size_t{1} << 16);
    for (off_t at = 0;;) {
        // pread leaves the descriptor's own offset alone, so a holder of fd keeps its place. A
        // short read just moves at by n, and only a read of 0 ends the loop.
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return IdentityOf(status, contents.Value());
        }
        contents.Add(std::span(piece.data(), static_cast<std::size_t>(n)));
        at += n;
    }
}

std::optional<FileContents> ContentsOfFileAt(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the S_ISREG test then
    // refuses it.
    const UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        return std::nullopt;
    }
    const auto identity = IdentityOfOpenFile(fd.Get());
    return identity ? std::optional(ContentsOf(*identity)) : std::nullopt;
}

}  // namespace videoklub
