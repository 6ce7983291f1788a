// Each day's files kept: before the first save of a calendar day overwrites a data file, the
// file as it stood is kept in the data folder's backup folder, one folder per date
// ("Kopije/2026-12-25/Filmovi.dat"), and only the newest days are kept. A backup costs no copy
// where the save replaces the file (the old file is linked there); where the save writes in
// place, it is a copy. Nothing here ever stops the program: what cannot be kept is said in one
// line for the operator.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/descriptors.h"
#include "storage/path_walk.h"
#include "storage/record_file.h"

namespace videoklub {

// The backup folder inside a data folder.
inline constexpr std::string_view BackupFolderName = "Kopije";
// How many days of backups stay: the newest ones by their dates.
inline constexpr std::size_t BackupDaysKept = 14;

struct BackupDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The name of a day's folder: the date as YYYY-MM-DD.
std::string BackupDayName(BackupDate date);
// True for a name that a day's folder could have (YYYY-MM-DD, digits only).
bool IsBackupDayName(std::string_view name);

// Whose backups these are: the data folder's owner's (or, where the folder's files are reached
// with a borrowed identity, that user's). The backup folder and a day's folder are used only
// when they are that user's and no one else may write them, so that no one else can put a day,
// a file or a link there, rename a day or take one away; the program makes them so, and takes
// back the write bits of others from such a folder of that user's that has them. Everything
// here is done in the identity the data folder's files are reached with.
class DayBackups {
  public:
    // The backups of the data folder ("" is the current directory) for the day.
    DayBackups(std::string dataFolder, BackupDate today);

    // What a save of the data file (named as the data folder names it, e.g. "Filmovi.dat")
    // does with the old file: keeps it in the day's folder unless the day already has it.
    // Replacing saves get a hard link of the very file the save holds (a copy where the file
    // system takes none), saves in place a copy read from the save's own descriptor, no longer
    // than the file was when it was loaded; either way the backup has the data file's owner,
    // group and permission bits, and a half-made copy never stands under the backup's name.
    OldFileKeeper KeeperFor(std::string_view fileName);

    // Removes the day folders behind the newest BackupDaysKept, with the backups in them. Only
    // the days of the backups' owner that hold backups count and go; a folder holding
    // anything the backups did not put there is left as it is, and so is a day dated after
    // today.
    void DropOldDays();

    // Empty while everything could be kept; otherwise one line that says what was not, or
    // that days dated after today stand among the backups.
    const std::string& Problem() const { return problem_; }

  private:
    bool Keep(const OldFile& old, const std::string& fileName, bool replacing, bool& linked);
    // Whether the data folder could be opened (the problem noted when not).
    bool OpenData();
    // Opens the backup folder and the day's folder, making them where they are missing; a link
    // or anything else under their names is never followed. False when they cannot be had.
    bool OpenDay();
    // Opens (making it, when asked) the folder of that name in the parent folder: the folder
    // itself, never through a link, and only one of the backups' owner's that no one else may
    // write. -1 with the problem noted.
    int OpenFolder(int parent, const std::string& name, const std::string& shown, bool make);
    // Whether the folder is one the backups may use (see OpenFolder); takes others' write bits
    // away from one of the owner's. The problem is noted when shown is given.
    bool OursToUse(int folder, const std::string& shown);
    // The user the backups are made with: the borrowed identity's, or the one running.
    uid_t Worker() const;
    bool IsBackupsOwner(uid_t uid) const;
    // The owner of the data file of that name, as a save of this run found it.
    uid_t DataFileOwner(const std::string& fileName) const;
    // Whether the entry of a day's folder is a backup: an ordinary file of the data file's
    // owner (or of the backups' owner, who cannot give a copy away to the data file's).
    bool IsBackup(const struct stat& file, uid_t dataFileOwner) const;
    // Whether the day's folder holds backups and nothing under a backup's name that is none.
    bool HoldsBackups(int day);
    // Removes a day's folder with the backups in it, unless it holds anything else.
    void DropDay(int backups, const std::string& name);
    bool CopyFile(const OldFile& old, const struct stat& status, const std::string& fileName);
    void Note(const std::string& what, int systemError);
    // Notes the first problem: a backup not made (withoutBackup) or another thing to tell.
    void Tell(const std::string& what, bool withoutBackup = true);

    std::string dataFolder_;
    std::string backupFolder_;
    std::string todayName_;
    std::string dayFolder_;
    std::string problem_;
    FolderIdentity identity_;
    struct stat dataStatus_ {};
    int dataError_ = 0;
    // The owners of the data files as the saves found them, by name.
    std::vector<std::pair<std::string, uid_t>> dataFileOwners_;
    // Everything here is reached through these: the data folder, the backup folder in it and
    // the day's folder in that, once opened.
    UniqueFd data_;
    UniqueFd backups_;
    UniqueFd day_;
};

}  // namespace videoklub
