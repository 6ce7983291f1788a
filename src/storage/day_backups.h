// Each day's files kept: before the first save of a calendar day overwrites a data file, the
// file as it stood is kept in the data folder's backup folder, one folder per date
// ("Kopije/2026-12-25/Filmovi.dat"), and only the newest days are kept. A backup costs no copy
// where the save replaces the file (the old file is linked there); where the save writes in
// place, it is a copy. Nothing here ever stops the program: what cannot be kept is said in one
// line for the operator.
#pragma once

#include <string>
#include <string_view>

#include "storage/descriptors.h"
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

class DayBackups {
  public:
    // The backups of the data folder ("" is the current directory) for the day.
    DayBackups(std::string dataFolder, BackupDate today);

    // What a save of the data file (named as the data folder names it, e.g. "Filmovi.dat")
    // does with the old file: keeps it in the day's folder unless the day already has it.
    // Replacing saves get a hard link (a copy where the file system takes none), saves in
    // place a copy; either way the backup has the data file's owner, group and permission
    // bits, and a half-made copy never stands under the backup's name.
    OldFileKeeper KeeperFor(std::string_view fileName);

    // Removes the day folders behind the newest BackupDaysKept, with the backups in them. A
    // folder holding anything the backups did not put there is left as it is.
    void DropOldDays();

    // Empty while everything could be kept; otherwise one line that says what was not.
    const std::string& Problem() const { return problem_; }

  private:
    bool Keep(const std::string& oldFile, std::string_view fileName, bool replacing, bool& linked);
    // Opens the backup folder and the day's folder, making them where they are missing; a link
    // or anything else under their names is never followed. False when they cannot be had.
    bool OpenDay();
    // Opens (making it, when asked, with the data folder's owner) the folder of that name in
    // the parent folder: the folder itself, never through a link. -1 with the problem noted.
    int OpenFolder(int parent, const std::string& name, const std::string& shown, bool make);
    bool CopyFile(const std::string& from, const std::string& fileName);
    void Note(const std::string& what, int systemError);

    std::string dataFolder_;
    std::string backupFolder_;
    std::string dayFolder_;
    std::string problem_;
    // Everything here is reached through these: the data folder, the backup folder in it and
    // the day's folder in that, once opened.
    UniqueFd data_;
    UniqueFd backups_;
    UniqueFd day_;
};

}  // namespace videoklub
