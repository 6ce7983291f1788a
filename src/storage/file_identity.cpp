#include "storage/file_identity.h"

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
    identity.size = contents.size;
    identity.modifiedNs =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    identity.contentHash = contents.contentHash;
    return identity;
}

}  // namespace videoklub
