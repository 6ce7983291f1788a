#include "storage/day_backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "storage/data_file_names.h"

namespace videoklub {
namespace {

// The backup folder and the days in it: written by their owner alone, read by all who may
// reach them (each backup keeps its data file's own permission bits).
constexpr mode_t NewFolderMode = 0755;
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
      todayName_(BackupDayName(today)),
      dayFolder_(PathInFolder(backupFolder_, todayName_)) {
    // The folder the operator named, as the operator reaches it (not with the identity the
    // saves borrow); as a path only, since it is neither read nor listed, only a place to find
    // the backup folder in.
    data_.Reset(
        ::open(dataFolder_.empty() ? "." : dataFolder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!data_.Valid() || ::fstat(data_.Get(), &dataStatus_) != 0) {
        dataError_ = errno;
        data_.Reset();
        return;
    }
    identity_ = IdentityFor(dataStatus_);
}

OldFileKeeper DayBackups::KeeperFor(std::string_view fileName) {
    return [this, name = std::string(fileName)](const OldFile& old,
                                                bool replacing) -> std::optional<std::string> {
        bool linked = false;
        if (Keep(old, name, replacing, linked) && linked) {
            // The link made, by the day's folder's own descriptor.
            return "/proc/self/fd/" + std::to_string(day_.Get()) + "/" + name;
        }
        return std::nullopt;
    };
}

bool DayBackups::OpenData() {
    if (!data_.Valid()) {
        Note(Filled(Translated("the data folder %s could not be opened"), {dataFolder_}),
             dataError_);
    }
    return data_.Valid();
}

uid_t DayBackups::Worker() const {
    return identity_.borrowed ? identity_.uid : ::geteuid();
}

bool DayBackups::IsBackupsOwner(uid_t uid) const {
    return uid == dataStatus_.st_uid || (identity_.borrowed && uid == identity_.uid);
}

bool DayBackups::IsBackup(const struct stat& file, uid_t dataFileOwner) const {
    return S_ISREG(file.st_mode) && (file.st_uid == dataFileOwner || IsBackupsOwner(file.st_uid));
}

uid_t DayBackups::DataFileOwner(const std::string& fileName) const {
    for (const auto& [name, owner] : dataFileOwners_) {
        if (name == fileName) {
            return owner;
        }
    }
    // A file no save of this run found: the owner of the data file under that name now, by
    // its entry alone (nothing is opened); the backups' owner where it is no ordinary file.
    struct stat status {};
    if (::fstatat(data_.Get(), fileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
        return status.st_uid;
    }
    return dataStatus_.st_uid;
}

bool DayBackups::Keep(const OldFile& old, const std::string& fileName, bool replacing,
                      bool& linked) {
    if (!OpenData()) {
        return false;
    }
    const IdentityScope scope(identity_);
    struct stat status {};
    if (::fstat(old.fd, &status) != 0) {
        Note(Filled(Translated("the file %s could not be read for %s"), {fileName, dayFolder_}),
             errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        Tell(Filled(Translated("the file %s is not an ordinary file"), {fileName}));
        return false;
    }
    // The super-user's own file, which the folder's owner may not read (the save works on it
    // as the super-user, path_walk.h): a backup made as that owner would hand them its bytes.
    if (identity_.borrowed && !UserMayRead(identity_.uid, status)) {
        // TRANSLATORS: the data file, and the number of the user who owns the folder.
        Tell(Filled(Translated("the file %s is one the folder's owner (user %s) may not read, and "
                               "its backup would be theirs"),
                    {fileName, std::to_string(identity_.uid)}));
        return false;
    }
    dataFileOwners_.emplace_back(fileName, status.st_uid);
    if (!OpenDay()) {
        return false;
    }
    struct stat kept {};
    // The day's first save has kept it already; later saves of the day keep nothing. Only a
    // backup that is the very file a save in place is about to write over (a link that a save
    // killed before it could replace the file left behind) is made a copy of its own first.
    if (::fstatat(day_.Get(), fileName.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!IsBackup(kept, status.st_uid)) {
            // Not the program's to replace: whatever it is, it stays, and the day keeps it.
            Tell(Filled(Translated("%s is not a backup of %s"),
                        {PathInFolder(dayFolder_, fileName), fileName}));
            return false;
        }
        if (replacing || !SameFile(kept, status)) {
            return true;
        }
        return CopyFile(old, status, fileName);
    }
    if (errno != ENOENT) {
        Note(Filled(Translated("the file %s could not be kept in %s"), {fileName, dayFolder_}),
             errno);
        return false;
    }
    if (replacing) {
        // The very file the save holds, whatever has taken its name in the data folder since:
        // a link of its descriptor, checked to be that file.
        const std::string self = "/proc/self/fd/" + std::to_string(old.fd);
        if (::linkat(AT_FDCWD, self.c_str(), day_.Get(), fileName.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            struct stat made {};
            if (::fstatat(day_.Get(), fileName.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(made, status)) {
                linked = true;
                return true;
            }
            ::unlinkat(day_.Get(), fileName.c_str(), 0);
            Tell(Filled(Translated("the file %s could not be linked into %s"),
                        {fileName, dayFolder_}));
            return false;
        }
        // A file system without hard links, the file on another one, or a file that has lost
        // its last name (another took its place in the folder): a copy serves.
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP &&
            errno != EOPNOTSUPP && errno != ENOENT) {
            Note(Filled(Translated("the file %s could not be kept in %s"), {fileName, dayFolder_}),
                 errno);
            return false;
        }
    }
    return CopyFile(old, status, fileName);
}

bool DayBackups::OpenDay() {
    if (day_.Valid()) {
        return true;
    }
    // Only the backups' owner may write the backup folder, so only that user (or the
    // super-user working as that user) makes backups; a folder made by anyone else would be
    // refused by everyone else, the owner first.
    if (!IsBackupsOwner(Worker())) {
        Tell(Filled(Translated("the day's backups in %s are made only by the data folder's owner"),
                    {backupFolder_}));
        return false;
    }
    if (!backups_.Valid()) {
        backups_.Reset(OpenFolder(data_.Get(), std::string(BackupFolderName), backupFolder_, true));
        if (!backups_.Valid()) {
            return false;
        }
    }
    day_.Reset(OpenFolder(backups_.Get(), todayName_, dayFolder_, true));
    return day_.Valid();
}

int DayBackups::OpenFolder(int parent, const std::string& name, const std::string& shown,
                           bool make) {
    const bool made = make && ::mkdirat(parent, name.c_str(), NewFolderMode) == 0;
    if (make && !made && errno != EEXIST) {
        Note(Filled(Translated("the folder %s for the day's files could not be made"), {shown}),
             errno);
        return -1;
    }
    UniqueFd folder(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) {
        Note(Filled(Translated("the folder %s for the day's files could not be made"), {shown}),
             errno == ELOOP ? ENOTDIR : errno);
        return -1;
    }
    if (made) {
        // The backups belong to whoever owns the data folder, as the data files do; the
        // folder's group may read them.
        [[maybe_unused]] const int ignored =
            ::fchown(folder.Get(), dataStatus_.st_uid, dataStatus_.st_gid);
    }
    if (!OursToUse(folder.Get(), shown)) {
        return -1;
    }
    return folder.Release();
}

bool DayBackups::OursToUse(int folder, const std::string& shown) {
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        if (!shown.empty()) {
            Note(Filled(Translated("the folder %s for the day's files could not be opened"),
                        {shown}),
                 errno);
        }
        return false;
    }
    if (!S_ISDIR(status.st_mode) || !IsBackupsOwner(status.st_uid)) {
        if (!shown.empty()) {
            Tell(Filled(Translated("the folder %s for the day's files belongs to another user"),
                        {shown}));
        }
        return false;
    }
    // One of the owner's own that others may write (made under a lenient umask, or a file
    // system's own top folder) is made the owner's alone before it is used; whatever others
    // put in it meanwhile is theirs, and no backup.
    constexpr mode_t OthersWrite = S_IWGRP | S_IWOTH;
    if ((status.st_mode & OthersWrite) != 0 &&
        ::fchmod(folder, status.st_mode & PermissionBits & ~OthersWrite) != 0) {
        if (!shown.empty()) {
            Note(Filled(Translated("the folder %s for the day's files may be written by others"),
                        {shown}),
                 errno);
        }
        return false;
    }
    return true;
}

bool DayBackups::CopyFile(const OldFile& old, const struct stat& status,
                          const std::string& fileName) {
    const std::string copy = CopyName(fileName);
    const auto fail = [&](int error) {
        ::unlinkat(day_.Get(), copy.c_str(), 0);
        Note(Filled(Translated("the file %s could not be copied to %s"), {fileName, dayFolder_}),
             error);
        return false;
    };
    // Read from the save's own descriptor; one that is a path only (or for writing only) is
    // opened anew through itself, which opens that very file and nothing that has taken its
    // name.
    int source = old.fd;
    UniqueFd reopened;
    const int flags = ::fcntl(old.fd, F_GETFL);
    if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_WRONLY) {
        reopened.Reset(ReopenFile(old.fd, O_RDONLY | O_NOCTTY | O_NONBLOCK));
        if (!reopened.Valid()) {
            Note(Filled(Translated("the file %s could not be read for %s"), {fileName, dayFolder_}),
                 errno);
            return false;
        }
        source = reopened.Get();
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
    // No more than the file held when it was loaded: what others may have added since is no
    // part of the club's files, and never fills the disk through the backup.
    std::vector<char> chunk(CopyChunk);
    std::uint64_t at = 0;
    while (at < old.loadedSize) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), old.loadedSize - at));
        const ssize_t n = ::pread(source, chunk.data(), want, static_cast<off_t>(at));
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
        at += static_cast<std::uint64_t>(n);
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

bool DayBackups::HoldsBackups(int day) {
    DIR* files = ::fdopendir(::dup(day));
    if (files == nullptr) {
        return false;
    }
    int backups = 0;
    bool strange = false;
    while (const dirent* entry = ::readdir(files)) {
        const std::string name = entry->d_name;
        struct stat status {};
        if (!IsDataFileName(name)) {
            continue;
        }
        if (::fstatat(day, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            IsBackup(status, DataFileOwner(name))) {
            ++backups;
        } else {
            strange = true;
        }
    }
    ::closedir(files);
    return backups > 0 && !strange;
}

void DayBackups::DropOldDays() {
    if (!OpenData()) {
        return;
    }
    const IdentityScope scope(identity_);
    // Only the backups' owner makes backups, and only that user removes them.
    if (!IsBackupsOwner(Worker())) {
        return;
    }
    UniqueFd backups(backups_.Valid() ? ::dup(backups_.Get())
                                      : ::openat(data_.Get(), std::string(BackupFolderName).c_str(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!backups.Valid() || !OursToUse(backups.Get(), "")) {
        return;  // no backups yet, or none of the owner's
    }
    DIR* entries = ::fdopendir(::dup(backups.Get()));
    if (entries == nullptr) {
        return;
    }
    std::vector<std::string> days;
    std::vector<std::string> later;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        struct stat status {};
        if (!IsBackupDayName(name) ||
            ::fstatat(backups.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode) || !IsBackupsOwner(status.st_uid)) {
            continue;  // none of the owner's days
        }
        // A day dated after today was kept while the clock ran ahead (or the clock has been
        // set back since, and it is the real one): it is no newer than the days it would push
        // out, nor is it old, so it neither counts among the days kept nor goes, and the
        // operator is told it is there.
        if (name > todayName_) {
            later.push_back(name);
            continue;
        }
        const UniqueFd day(
            ::openat(backups.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (day.Valid() && ::fstat(day.Get(), &opened) == 0 && SameFile(opened, status) &&
            OursToUse(day.Get(), "") && HoldsBackups(day.Get())) {
            days.push_back(name);
        }
    }
    ::closedir(entries);
    std::sort(days.begin(), days.end(), std::greater<>());
    for (std::size_t i = BackupDaysKept; i < days.size(); ++i) {
        // Today's folder stays, even when a clock set back puts it behind later dates.
        if (days[i] != todayName_) {
            DropDay(backups.Get(), days[i]);
        }
    }
    if (!later.empty()) {
        std::sort(later.begin(), later.end());
        Tell(std::to_string(later.size()) + (later.size() == 1 ? " day" : " days") +
                 " of backups in " + backupFolder_ + " dated after today (the last " +
                 later.back() + ") are kept, apart from the " + std::to_string(BackupDaysKept) +
                 " days; remove them by hand once the clock is right",
             false);
    }
}

void DayBackups::DropDay(int backups, const std::string& name) {
    const std::string day = PathInFolder(backupFolder_, name);
    // The day's folder itself, never one a link put in its place.
    const UniqueFd folder(
        ::openat(backups, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DIR* files = folder.Valid() ? ::fdopendir(::dup(folder.Get())) : nullptr;
    if (files == nullptr) {
        Note(Filled(Translated("the old backups in %s could not be removed"), {day}), errno);
        return;
    }
    std::vector<std::string> ours;
    bool foreign = false;
    while (const dirent* entry = ::readdir(files)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") {
            continue;
        }
        if (IsDataFileName(entryName) || IsCopyName(entryName)) {
            ours.emplace_back(entryName);
        } else {
            foreign = true;
        }
    }
    ::closedir(files);
    if (foreign) {
        return;  // someone keeps something of their own there
    }
    for (const std::string& file : ours) {
        if (::unlinkat(folder.Get(), file.c_str(), 0) != 0) {
            Note(Filled(Translated("the old backup %s could not be removed"),
                        {PathInFolder(day, file)}),
                 errno);
        }
    }
    if (::unlinkat(backups, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY) {
        Note(Filled(Translated("the old backups in %s could not be removed"), {day}), errno);
    }
}

void DayBackups::Note(const std::string& what, int systemError) {
    Tell(what + ": " + SystemErrorText(systemError));
}

void DayBackups::Tell(const std::string& what, bool withoutBackup) {
    if (problem_.empty()) {
        problem_ = "videoklub: " +
                   (withoutBackup ? Filled(Translated("saved without the day's backup: %s"), {what})
                                  : what);
    }
}

}  // namespace videoklub
