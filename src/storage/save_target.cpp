/*
 * Builds and recognises the names of a save's temporary files, and clears away leftovers.
 * TemporaryEntryName writes the name and TemporaryFileOwner takes the same pattern apart, so the
 * two must change together. RemoveStaleTemporaryFiles lists the folder, keeps the names
 * TemporaryFileOwner accepts, then checks the status of each file before unlinking it.
 */
#include "storage/save_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <vector>

namespace videoklub {
namespace {

constexpr std::string_view TemporarySuffix = ".tmp";
constexpr int RandomDigits = 16;

// Reads a number that takes the whole text; empty otherwise.
std::optional<std::uint64_t> WholeNumber(std::string_view text, int base) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool LowerHexadecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::uint64_t RandomNumber() {
    std::uint64_t value = 0;
    // A failed or short read falls through to the clock, so a name can still be made.
    if (::getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) {
        return value;
    }
    // Without the system's random numbers: the clock, which still differs at every call.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    static std::uint64_t calls = 0;
    return (static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL) ^
           (static_cast<std::uint64_t>(now.tv_sec) << 32) ^ ++calls;
}

}  // namespace

std::string TemporaryEntryName(const std::string& entry, pid_t owner) {
    char digits[RandomDigits + 1];
    std::uint64_t value = RandomNumber();
    // Fills from the last digit, lowest four bits first, so leading zeros stay: 0x2f becomes
    // "000000000000002f".
    for (int i = RandomDigits - 1; i >= 0; --i) {
        digits[i] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    }
    digits[RandomDigits] = '\0';
    return "." + entry + "." + std::to_string(owner) + "-" + digits + std::string(TemporarySuffix);
}

// For the base "films.dat", ".films.dat.4711-00ab.tmp" leaves "4711-00ab" as numbers and gives
// 4711.
std::optional<pid_t> TemporaryFileOwner(std::string_view entryName, std::string_view targetBase) {
    // ".<base>.<pid>-<random or attempt>.tmp"
    if (entryName.size() < 2 + targetBase.size() || entryName[0] != '.' ||
        entryName.substr(1, targetBase.size()) != targetBase ||
        entryName[1 + targetBase.size()] != '.' || !entryName.ends_with(TemporarySuffix)) {
        return std::nullopt;
    }
    std::string_view numbers = entryName.substr(2 + targetBase.size());
    numbers.remove_suffix(TemporarySuffix.size());
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto pid = WholeNumber(numbers.substr(0, dash), 10);
    // The upper bound lets the number fit pid_t in the cast below.
    if (!pid || *pid == 0 || *pid > INT_MAX || !LowerHexadecimal(numbers.substr(dash + 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

void RemoveStaleTemporaryFiles(int folder, const std::string& entry, uid_t dataOwner, uid_t fsUid) {
    // Opening "." gives the listing its own read position, apart from the caller's descriptor, and
    // closedir later closes it.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    // Names are gathered first, so the folder does not change while it is being read.
    std::vector<std::string> stale;
    while (const dirent* found = ::readdir(entries)) {
        if (TemporaryFileOwner(found->d_name, entry)) {
            stale.emplace_back(found->d_name);
        }
    }
    ::closedir(entries);
    const uid_t runner = ::geteuid();
    for (const std::string& name : stale) {
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // The effective user, the file system user and the data file's owner can differ, and a
        // leftover may belong to each of them.
        const bool ours =
            status.st_uid == runner || status.st_uid == fsUid || status.st_uid == dataOwner;
        // A name in this folder is all a removal touches, never a file a link leads to.
        if (S_ISREG(status.st_mode) && status.st_nlink == 1 && ours) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

}  // namespace videoklub
