// The identity of a file as a load through the program's own handles would take it, found here
// by its path, for tests that build journals and check the files a run left.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/file_identity.h"

namespace videoklub {

// The identity of the file of that name (symbolic links followed); empty when it cannot be
// opened or read, or is no ordinary file.
inline std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    PassingContents contents;
    std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
    bool whole = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    while (whole) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        contents.Add(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return whole ? std::optional(IdentityOf(status, contents.Value())) : std::nullopt;
}

}  // namespace videoklub
