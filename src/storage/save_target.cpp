#include "storage/save_target.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <vector>

#include "storage/data_file_names.h"

namespace videoklub {
namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int MaxLinkHops = 40;
constexpr std::string_view TemporarySuffix = ".tmp";

bool ProcessExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Reads a decimal number that takes the whole text; empty otherwise.
std::optional<long> WholeNumber(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string SaveTarget(const std::string& name) {
    std::string path = name;
    std::vector<char> link(PATH_MAX);
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            return path;
        }
        const std::string target(link.data(), static_cast<std::size_t>(length));
        // A relative target is read from the link's own directory.
        path = target.front() == '/' ? target : SplitPath(path).first + target;
    }
    return path;  // a loop of links: opening it reports the loop
}

std::string TemporaryFileName(const std::string& target, pid_t owner, int attempt) {
    const auto [directory, base] = SplitPath(target);
    return directory + "." + base + "." + std::to_string(owner) + "-" + std::to_string(attempt) +
           std::string(TemporarySuffix);
}

std::optional<pid_t> TemporaryFileOwner(std::string_view entryName, std::string_view targetBase) {
    // ".<base>.<pid>-<attempt>.tmp"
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
    const auto pid = WholeNumber(numbers.substr(0, dash));
    const auto attempt = WholeNumber(numbers.substr(dash + 1));
    if (!pid || !attempt || *pid <= 0 || *pid > INT_MAX || *attempt < 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

void RemoveStaleTemporaryFiles(const std::string& target) {
    const auto [directory, base] = SplitPath(target);
    DIR* entries = ::opendir(directory.empty() ? "." : directory.c_str());
    if (entries == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        const auto owner = TemporaryFileOwner(entry->d_name, base);
        if (owner && (*owner == ::getpid() || !ProcessExists(*owner))) {
            stale.push_back(directory + entry->d_name);
        }
    }
    ::closedir(entries);
    for (const std::string& path : stale) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            ::unlink(path.c_str());
        }
    }
}

}  // namespace videoklub
