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

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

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
            return PathInFolder(dayFolder_, name);
        }
        return std::nullopt;
    };
}

bool DayBackups::Keep(const std::string& oldFile, std::string_view fileName, bool replacing,
                      bool& linked) {
    const std::string backup = PathInFolder(dayFolder_, fileName);
    struct stat kept {};
    // The day's first save has kept it already; later saves of the day keep nothing. Only a
    // backup that is the very file a save in place is about to write over (a link that a save
    // killed before it could replace the file left behind) is made a copy of its own first.
    if (::lstat(backup.c_str(), &kept) == 0) {
        struct stat old {};
        if (replacing || ::stat(oldFile.c_str(), &old) != 0 || old.st_ino != kept.st_ino ||
            old.st_dev != kept.st_dev) {
            return true;
        }
        return CopyFile(oldFile, backup);
    }
    if (!MakeFolder(backupFolder_) || !MakeFolder(dayFolder_)) {
        return false;
    }
    if (replacing) {
        if (::link(oldFile.c_str(), backup.c_str()) == 0) {
            linked = true;
            return true;
        }
        // A file system without hard links, or the file on another one: a copy serves.
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP &&
            errno != EOPNOTSUPP) {
            Note("the file " + oldFile + " could not be kept in " + dayFolder_, errno);
            return false;
        }
    }
    return CopyFile(oldFile, backup);
}

bool DayBackups::MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), NewFolderMode) == 0) {
        // The backups belong to whoever owns the data folder, as the data files do.
        struct stat owner {};
        if (::stat(dataFolder_.empty() ? "." : dataFolder_.c_str(), &owner) == 0) {
            [[maybe_unused]] const int ignored = ::chown(path.c_str(), owner.st_uid, owner.st_gid);
        }
        return true;
    }
    if (errno == EEXIST && IsFolder(path)) {
        return true;
    }
    Note("the folder " + path + " for the day's files could not be made", errno);
    return false;
}

bool DayBackups::CopyFile(const std::string& from, const std::string& to) {
    const std::string copy = PathInFolder(dayFolder_, CopyName(SplitPath(to).second));
    const auto fail = [&](int error) {
        ::unlink(copy.c_str());
        Note("the file " + from + " could not be copied to " + dayFolder_, error);
        return false;
    };
    Descriptor source{::open(from.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    struct stat status {};
    if (source.fd < 0 || ::fstat(source.fd, &status) != 0) {
        Note("the file " + from + " could not be read for " + dayFolder_, errno);
        return false;
    }
    Descriptor target{::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                             S_IRUSR | S_IWUSR)};
    if (target.fd < 0) {
        return fail(errno);
    }
    std::vector<char> chunk(CopyChunk);
    for (;;) {
        const ssize_t n = ::read(source.fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(errno);
        }
        if (n == 0) {
            break;
        }
        if (!WriteAll(target.fd, chunk.data(), static_cast<std::size_t>(n))) {
            return fail(errno);
        }
    }
    // Only the super-user can give a file away; anyone else's copy is their own already.
    [[maybe_unused]] const int ignored = ::fchown(target.fd, status.st_uid, status.st_gid);
    if (::fchmod(target.fd, status.st_mode & PermissionBits) != 0 ||
        (::fsync(target.fd) != 0 && errno != EINVAL)) {
        return fail(errno);
    }
    const int fd = std::exchange(target.fd, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        return fail(errno);
    }
    if (::rename(copy.c_str(), to.c_str()) != 0) {
        return fail(errno);
    }
    return true;
}

void DayBackups::DropOldDays() {
    DIR* entries = ::opendir(backupFolder_.c_str());
    if (entries == nullptr) {
        return;  // no backups yet
    }
    std::vector<std::string> days;
    while (const dirent* entry = ::readdir(entries)) {
        if (IsBackupDayName(entry->d_name) &&
            IsFolder(PathInFolder(backupFolder_, entry->d_name))) {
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
        DIR* files = ::opendir(day.c_str());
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
                ours.push_back(PathInFolder(day, name));
            } else {
                foreign = true;
            }
        }
        ::closedir(files);
        if (foreign) {
            continue;  // someone keeps something of their own there
        }
        for (const std::string& file : ours) {
            if (::unlink(file.c_str()) != 0) {
                Note("the old backup " + file + " could not be removed", errno);
            }
        }
        if (::rmdir(day.c_str()) != 0 && errno != ENOTEMPTY) {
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
