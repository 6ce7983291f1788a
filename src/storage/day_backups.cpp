#include "storage/day_backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "storage/data_file_names.h"

namespace videoklub {
namespace {

constexpr mode_t NewFolderMode = 0777;
constexpr mode_t PermissionBits = 07777;
constexpr std::size_t CopyChunk = std::size_t{64} * 1024;
constexpr std::string_view CopySuffix = ".copy";

// A copy is made under this name in the day's folder and takes the backup's name only when it
// is whole; it starts with a dot, so it never reads as a data file.
std::string CopyName(std::string_view fileName) {
    return "." + std::string(fileName) + std::string(CopySuffix);
}

bool IsCopyName(std::string_view name) {
    return name.size() > 1 + CopySuffix.size() && name.front() == '.' &&
           name.ends_with(CopySuffix) &&
           IsDataFileName(name.substr(1, name.size() - 1 - CopySuffix.size()));
}

}  // namespace

std::string BackupDayName(BackupDate date) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", date.year, date.month, date.day);
    return name;
}

bool IsBackupDayName(std::string_view name) {
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i != 4 && i != 7 && (name[i] < '0' || name[i] > '9')) {
            return false;
        }
    }
    return true;
}

DayBackups::DayBackups(std::string dataFolder, BackupDate today)
    : dataFolder_(std::move(dataFolder)),
      backupFolder_(PathInFolder(dataFolder_, BackupFolderName)),
      dayFolder_(PathInFolder(backupFolder_, BackupDayName(today))) {}

OldFileKeeper DayBackups::KeeperFor(std::string_view fileName) {
    return [this, name = std::string(fileName)](const std::string& oldFile,
                                                bool replacing) -> std::optional<std::string> {
        bool linked = false;
        if (Keep(oldFile, name, replacing, linked) && linked) {
            // The link made, by the day's folder's own descriptor.
            return "/proc/self/fd/" + std::to_string(day_.Get()) + "/" + name;
        }
        return std::nullopt;
    };
}

bool DayBackups::Keep(const std::string& oldFile, std::string_view fileName, bool replacing,
                      bool& linked) {
    if (!OpenDay()) {
        return false;
    }
    const std::string name(fileName);
    struct stat kept {};
    // The day's first save has kept it already; later saves of the day keep nothing. Only a
    // backup that is the very file a save in place is about to write over (a link that a save
    // killed before it could replace the file left behind) is made a copy of its own first.
    if (::fstatat(day_.Get(), name.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0) {
        struct stat old {};
        if (replacing || ::stat(oldFile.c_str(), &old) != 0 || old.st_ino != kept.st_ino ||
            old.st_dev != kept.st_dev) {
            return true;
        }
        return CopyFile(oldFile, name);
    }
    if (replacing) {
        // The old file's own name is linked, not a file a link of that name leads to.
        if (::linkat(AT_FDCWD, oldFile.c_str(), day_.Get(), name.c_str(), 0) == 0) {
            linked = true;
            return true;
        }
        // A file system without hard links, or the file on another one: a copy serves.
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP &&
            errno != EOPNOTSUPP) {
            Note("the file " + name + " could not be kept in " + dayFolder_, errno);
            return false;
        }
    }
    return CopyFile(oldFile, name);
}

bool DayBackups::OpenDay() {
    if (day_.Valid()) {
        return true;
    }
    if (!data_.Valid()) {
        data_.Reset(::open(dataFolder_.empty() ? "." : dataFolder_.c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!data_.Valid()) {
            Note("the data folder " + dataFolder_ + " could not be opened", errno);
            return false;
        }
    }
    if (!backups_.Valid()) {
        backups_.Reset(OpenFolder(data_.Get(), std::string(BackupFolderName), backupFolder_, true));
        if (!backups_.Valid()) {
            return false;
        }
    }
    day_.Reset(OpenFolder(backups_.Get(), SplitPath(dayFolder_).second, dayFolder_, true));
    return day_.Valid();
}

int DayBackups::OpenFolder(int parent, const std::string& name, const std::string& shown,
                           bool make) {
    const bool made = make && ::mkdirat(parent, name.c_str(), NewFolderMode) == 0;
    if (make && !made && errno != EEXIST) {
        Note("the folder " + shown + " for the day's files could not be made", errno);
        return -1;
    }
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Note("the folder " + shown + " for the day's files could not be made",
             errno == ELOOP ? ENOTDIR : errno);
        return -1;
    }
    if (made) {
        // The backups belong to whoever owns the data folder, as the data files do.
        struct stat owner {};
        if (::fstat(data_.Get(), &owner) == 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd, owner.st_uid, owner.st_gid);
        }
    }
    return fd;
}

bool DayBackups::CopyFile(const std::string& from, const std::string& fileName) {
    const std::string copy = CopyName(fileName);
    const auto fail = [&](int error) {
        ::unlinkat(day_.Get(), copy.c_str(), 0);
        Note("the file " + fileName + " could not be copied to " + dayFolder_, error);
        return false;
    };
    const UniqueFd source(::open(from.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!source.Valid() || ::fstat(source.Get(), &status) != 0) {
        Note("the file " + fileName + " could not be read for " + dayFolder_, errno);
        return false;
    }
    // A copy a killed save left goes first: the new one is a file of its own, never one that
    // someone put under that name.
    ::unlinkat(day_.Get(), copy.c_str(), 0);
    const UniqueFd target(::openat(day_.Get(), copy.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   S_IRUSR | S_IWUSR));
    if (!target.Valid()) {
        return fail(errno);
    }
    std::vector<char> chunk(CopyChunk);
    for (;;) {
        const ssize_t n = ::read(source.Get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(errno);
        }
        if (n == 0) {
            break;
        }
        if (!WriteAll(target.Get(), chunk.data(), static_cast<std::size_t>(n))) {
            return fail(errno);
        }
    }
    // Only the super-user can give a file away; anyone else's copy is their own already.
    [[maybe_unused]] const int ignored = ::fchown(target.Get(), status.st_uid, status.st_gid);
    if (::fchmod(target.Get(), status.st_mode & PermissionBits) != 0 || !FlushFile(target.Get())) {
        return fail(errno);
    }
    if (::renameat(day_.Get(), copy.c_str(), day_.Get(), fileName.c_str()) != 0) {
        return fail(errno);
    }
    return true;
}

void DayBackups::DropOldDays() {
    if (!data_.Valid()) {
        data_.Reset(::open(dataFolder_.empty() ? "." : dataFolder_.c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    const UniqueFd backups(data_.Valid()
                               ? ::openat(data_.Get(), std::string(BackupFolderName).c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                               : -1);
    if (!backups.Valid()) {
        return;  // no backups yet
    }
    DIR* entries = ::fdopendir(::dup(backups.Get()));
    if (entries == nullptr) {
        return;
    }
    std::vector<std::string> days;
    while (const dirent* entry = ::readdir(entries)) {
        struct stat status {};
        if (IsBackupDayName(entry->d_name) &&
            ::fstatat(backups.Get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode)) {
            days.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    std::sort(days.begin(), days.end(), std::greater<>());
    for (std::size_t i = BackupDaysKept; i < days.size(); ++i) {
        const std::string day = PathInFolder(backupFolder_, days[i]);
        // Today's folder stays, even when a clock set back puts it behind later dates.
        if (day == dayFolder_) {
            continue;
        }
        // The day's folder itself, never one a link put in its place.
        const UniqueFd folder(::openat(backups.Get(), days[i].c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        DIR* files = folder.Valid() ? ::fdopendir(::dup(folder.Get())) : nullptr;
        if (files == nullptr) {
            Note("the old backups in " + day + " could not be removed", errno);
            continue;
        }
        std::vector<std::string> ours;
        bool foreign = false;
        while (const dirent* entry = ::readdir(files)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            if (IsDataFileName(name) || IsCopyName(name)) {
                ours.emplace_back(name);
            } else {
                foreign = true;
            }
        }
        ::closedir(files);
        if (foreign) {
            continue;  // someone keeps something of their own there
        }
        for (const std::string& file : ours) {
            if (::unlinkat(folder.Get(), file.c_str(), 0) != 0) {
                Note("the old backup " + PathInFolder(day, file) + " could not be removed", errno);
            }
        }
        if (::unlinkat(backups.Get(), days[i].c_str(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY) {
            Note("the old backups in " + day + " could not be removed", errno);
        }
    }
}

void DayBackups::Note(const std::string& what, int systemError) {
    if (problem_.empty()) {
        problem_ = "videoklub: saved without the day's backup: " + what + ": " +
                   std::strerror(systemError);
    }
}

}  // namespace videoklub
