// Each day's files kept: the end of work keeps the data files as they stood before the day's
// first save in Kopije/<date>/, the newest 14 days stay, a replaced file is linked there and a
// file written in place copied, with the data files' owner, group and mode; a backup that
// cannot be made never stops the save. The day is the terminal's date, which the tests set.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "shell/program.h"
#include "storage/day_backups.h"
#include "storage/record_file.h"
#include "storage/save_target.h"
#include "support/child_process.h"
#include "support/club_builders.h"
#include "support/scripted_terminal.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::TemporaryDirectory;

// A catalogue of one film whose bytes behind its texts a save turns into zeros, so the files
// before a save can always be told from those after it.
std::string Films(const std::string& title) {
    return test::FilmOnTheShelfRecord(title, '#');
}

std::string Members(const std::string& name) {
    return test::MemberRecordImage().Name(name).Byte(19, '#').Card(7).Status('D').Bytes();
}

void WriteClub(const TemporaryDirectory& dir, const std::string& tag) {
    dir.WriteFile("Filmovi.dat", Films("FILM " + tag));
    dir.WriteFile("Clanovi.dat", Members("Clan " + tag));
}

CalendarDate Day(std::uint16_t month, std::uint16_t day) {
    return CalendarDate{2026, month, day, 0};
}

// Start-up, key 3 at the main menu and the end of work, on that day; what the end of work
// says of the backups.
std::string EndTheWorkOn(const std::string& folder, CalendarDate day) {
    test::ScriptedTerminal terminal;
    terminal.today = day;
    terminal.Type("3");
    Console console(terminal);
    Club club(folder);
    ClaimDataFiles(club);
    RunClub(console, club);
    return club.backupProblem;
}

std::string BackupOf(const TemporaryDirectory& dir, const std::string& day,
                     const std::string& name) {
    return dir.ReadFile("Kopije/" + day + "/" + name);
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

TEST(DayBackupsTest, TwoEndsOfWorkOnOneDayKeepTheFilesFromBeforeTheFirst) {
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    EXPECT_EQ(EndTheWorkOn(dir.Path(), Day(12, 24)), "");
    const std::string savedFilms = dir.ReadFile("Filmovi.dat");
    ASSERT_NE(savedFilms, Films("FILM A"));  // the save did rewrite the file

    WriteClub(dir, "B");
    EXPECT_EQ(EndTheWorkOn(dir.Path(), Day(12, 24)), "");

    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije")), std::vector<std::string>{"2026-12-24"});
    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije/2026-12-24")),
              (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
    EXPECT_EQ(BackupOf(dir, "2026-12-24", "Filmovi.dat"), Films("FILM A"));
    EXPECT_EQ(BackupOf(dir, "2026-12-24", "Clanovi.dat"), Members("Clan A"));
    // The data files are the second save's.
    EXPECT_NE(dir.ReadFile("Filmovi.dat").find("FILM B"), std::string::npos);
    EXPECT_NE(dir.ReadFile("Clanovi.dat").find("Clan B"), std::string::npos);
}

TEST(DayBackupsTest, TheNextDayKeepsASecondFolder) {
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    EndTheWorkOn(dir.Path(), Day(12, 24));
    WriteClub(dir, "B");
    EndTheWorkOn(dir.Path(), Day(12, 25));

    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije")),
              (std::vector<std::string>{"2026-12-24", "2026-12-25"}));
    EXPECT_EQ(BackupOf(dir, "2026-12-24", "Filmovi.dat"), Films("FILM A"));
    EXPECT_EQ(BackupOf(dir, "2026-12-25", "Filmovi.dat"), Films("FILM B"));
    EXPECT_EQ(BackupOf(dir, "2026-12-25", "Clanovi.dat"), Members("Clan B"));
}

TEST(DayBackupsTest, TheFifteenthDayDropsTheOldestAndLeavesForeignFoldersAlone) {
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    std::vector<std::string> expected;
    for (std::uint16_t day = 1; day <= 15; ++day) {
        EndTheWorkOn(dir.Path(), Day(12, day));
        if (day >= 2) {
            expected.push_back("2026-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day));
        }
    }
    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije")), expected);

    // An older day that holds something of the operator's own stays; the oldest of ours goes.
    ASSERT_EQ(::mkdir(dir.PathOf("Kopije/2026-11-30").c_str(), 0755), 0);
    dir.WriteFile("Kopije/2026-11-30/moje.txt", "beleske");
    EndTheWorkOn(dir.Path(), Day(12, 16));
    expected.erase(expected.begin());
    expected.insert(expected.begin(), "2026-11-30");
    expected.push_back("2026-12-16");
    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije")), expected);
    EXPECT_EQ(dir.ReadFile("Kopije/2026-11-30/moje.txt"), "beleske");
}

// An old day whose folder holds a file of the operator's own beside the backups is left as it
// is, backups and all: pruning takes no file from beside the operator's own.
TEST(DayBackupsTest, AnOldDayHoldingTheOperatorsOwnFileIsLeftWhole) {
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    for (std::uint16_t day = 1; day <= 14; ++day) {
        EndTheWorkOn(dir.Path(), Day(12, day));
    }
    dir.WriteFile("Kopije/2026-12-01/moje.txt", "beleske");
    const std::vector<std::string> oldest = dir.EntriesOf(dir.PathOf("Kopije/2026-12-01"));
    ASSERT_EQ(oldest, (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat", "moje.txt"}));
    const std::string films = BackupOf(dir, "2026-12-01", "Filmovi.dat");
    EndTheWorkOn(dir.Path(), Day(12, 15));
    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije")).size(), 15u);
    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije/2026-12-01")), oldest);
    EXPECT_EQ(dir.ReadFile("Kopije/2026-12-01/moje.txt"), "beleske");
    EXPECT_EQ(BackupOf(dir, "2026-12-01", "Filmovi.dat"), films);
}

// The film file is replaced: its old file is linked into the backup, which costs no copy and
// leaves the save a replacing one. The member file has a second name, so the save writes it in
// place: its backup is a copy, which the save in place does not reach.
TEST(DayBackupsTest, AReplacedFileIsLinkedAndAFileWrittenInPlaceIsCopied) {
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    ASSERT_EQ(::link(dir.PathOf("Clanovi.dat").c_str(), dir.PathOf("clanovi-druga.dat").c_str()),
              0);
    const struct stat oldFilms = StatusOf(dir.PathOf("Filmovi.dat"));
    const struct stat oldMembers = StatusOf(dir.PathOf("Clanovi.dat"));

    EXPECT_EQ(EndTheWorkOn(dir.Path(), Day(12, 24)), "");

    const struct stat newFilms = StatusOf(dir.PathOf("Filmovi.dat"));
    const struct stat filmBackup = StatusOf(dir.PathOf("Kopije/2026-12-24/Filmovi.dat"));
    EXPECT_EQ(filmBackup.st_ino, oldFilms.st_ino);
    EXPECT_NE(newFilms.st_ino, oldFilms.st_ino);
    EXPECT_EQ(newFilms.st_nlink, 1u);
    EXPECT_EQ(filmBackup.st_nlink, 1u);

    const struct stat newMembers = StatusOf(dir.PathOf("Clanovi.dat"));
    const struct stat memberBackup = StatusOf(dir.PathOf("Kopije/2026-12-24/Clanovi.dat"));
    EXPECT_EQ(newMembers.st_ino, oldMembers.st_ino);
    EXPECT_NE(memberBackup.st_ino, oldMembers.st_ino);
    EXPECT_EQ(BackupOf(dir, "2026-12-24", "Clanovi.dat"), Members("Clan A"));
    EXPECT_EQ(dir.ReadFile("clanovi-druga.dat"), dir.ReadFile("Clanovi.dat"));
    EXPECT_NE(dir.ReadFile("Clanovi.dat"), Members("Clan A"));
    // No half-made copy stays behind.
    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije/2026-12-24")),
              (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
}

// A save killed between linking the old file into the backup and replacing it leaves the data
// file with a second name, so the next save writes it in place: the backup becomes a copy of
// its own before that save reaches it, and keeps the day's files.
TEST(DayBackupsTest, ABackupLinkedToTheDataFileIsMadeACopyBeforeASaveInPlace) {
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    ASSERT_EQ(::mkdir(dir.PathOf("Kopije").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.PathOf("Kopije/2026-12-24").c_str(), 0755), 0);
    ASSERT_EQ(::link(dir.PathOf("Clanovi.dat").c_str(),
                     dir.PathOf("Kopije/2026-12-24/Clanovi.dat").c_str()),
              0);

    EXPECT_EQ(EndTheWorkOn(dir.Path(), Day(12, 24)), "");

    EXPECT_EQ(BackupOf(dir, "2026-12-24", "Clanovi.dat"), Members("Clan A"));
    EXPECT_NE(dir.ReadFile("Clanovi.dat"), Members("Clan A"));
    EXPECT_NE(StatusOf(dir.PathOf("Kopije/2026-12-24/Clanovi.dat")).st_ino,
              StatusOf(dir.PathOf("Clanovi.dat")).st_ino);
}

// With the clock set back, the day's folder sorts behind the others; it stays all the same.
TEST(DayBackupsTest, TodaysFolderStaysWhenTheClockIsSetBack) {
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    for (std::uint16_t day = 1; day <= 14; ++day) {
        EndTheWorkOn(dir.Path(), Day(12, day));
    }
    WriteClub(dir, "B");
    EndTheWorkOn(dir.Path(), Day(11, 1));
    const std::vector<std::string> days = dir.EntriesOf(dir.PathOf("Kopije"));
    ASSERT_EQ(days.size(), 15u);
    EXPECT_EQ(days.front(), "2026-11-01");
    EXPECT_EQ(BackupOf(dir, "2026-11-01", "Filmovi.dat"), Films("FILM B"));
}

// Sessions dated a year ahead, then back to today: the days of the year ahead are no newer
// than the real ones, nor old, so they neither push the real days out nor go themselves, and
// each end of work says they are there.
TEST(DayBackupsTest, DaysOfAClockThatRanAheadNeitherCountNorGo) {
    TemporaryDirectory dir;
    WriteClub(dir, "ahead");
    std::vector<std::string> ahead;
    for (std::uint16_t day = 1; day <= 15; ++day) {
        EndTheWorkOn(dir.Path(), CalendarDate{2027, 12, day, 0});
        if (day >= 2) {
            ahead.push_back("2027-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day));
        }
    }
    std::vector<std::string> real;
    std::string said;
    for (std::uint16_t day = 1; day <= 3; ++day) {
        const std::string tag = "real " + std::to_string(day);
        WriteClub(dir, tag);
        said = EndTheWorkOn(dir.Path(), Day(12, day));
        real.push_back("2026-12-0" + std::to_string(day));
        EXPECT_EQ(BackupOf(dir, real.back(), "Filmovi.dat"), Films("FILM " + tag));
        EXPECT_EQ(BackupOf(dir, real.back(), "Clanovi.dat"), Members("Clan " + tag));
    }
    std::vector<std::string> expected = real;
    expected.insert(expected.end(), ahead.begin(), ahead.end());
    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije")), expected);
    EXPECT_EQ(said,
              "videoklub: 14 days of backups in " + dir.PathOf("Kopije") +
                  " dated after today (the last 2027-12-15) are kept, apart from the 14 days; "
                  "remove them by hand once the clock is right");

    // Fourteen real days later the oldest real day goes, and the days ahead still stay.
    for (std::uint16_t day = 4; day <= 15; ++day) {
        EndTheWorkOn(dir.Path(), Day(12, day));
    }
    const std::vector<std::string> days = dir.EntriesOf(dir.PathOf("Kopije"));
    ASSERT_EQ(days.size(), 14u + ahead.size());
    EXPECT_EQ(days.front(), "2026-12-02");
}

TEST(DayBackupsTest, BackupsTakeTheDataFilesOwnerGroupAndMode) {
    const bool root = ::geteuid() == 0;
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    // The member file written in place (a copy), the film file replaced (a link).
    ASSERT_EQ(::link(dir.PathOf("Clanovi.dat").c_str(), dir.PathOf("clanovi-druga.dat").c_str()),
              0);
    ASSERT_EQ(::chmod(dir.PathOf("Filmovi.dat").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(dir.PathOf("Clanovi.dat").c_str(), 0604), 0);
    if (root) {
        ASSERT_EQ(::chown(dir.PathOf("Filmovi.dat").c_str(), test::OrdinaryUser, 0), 0);
        ASSERT_EQ(::chown(dir.PathOf("Clanovi.dat").c_str(), 0, test::OrdinaryGroup), 0);
    }
    const struct stat films = StatusOf(dir.PathOf("Filmovi.dat"));
    const struct stat members = StatusOf(dir.PathOf("Clanovi.dat"));

    EXPECT_EQ(EndTheWorkOn(dir.Path(), Day(12, 24)), "");

    for (const auto& [name, data] : {std::pair{"Filmovi.dat", films}, {"Clanovi.dat", members}}) {
        SCOPED_TRACE(name);
        const struct stat backup = StatusOf(dir.PathOf("Kopije/2026-12-24/" + std::string(name)));
        EXPECT_EQ(backup.st_mode & 07777, data.st_mode & 07777);
        EXPECT_EQ(backup.st_uid, data.st_uid);
        EXPECT_EQ(backup.st_gid, data.st_gid);
    }
}

// Root may write anything, so the folder is read-only to an ordinary user (a child of root
// becomes one). The save goes on whole, and the end of work says what it could not keep.
TEST(DayBackupsTest, AReadOnlyBackupFolderLeavesTheSaveWholeAndSaysSo) {
    TemporaryDirectory expectedDir;
    WriteClub(expectedDir, "A");
    ASSERT_EQ(test::RunInChild([&] { EndTheWorkOn(expectedDir.Path(), Day(12, 24)); }).status, 0);

    TemporaryDirectory dir;
    WriteClub(dir, "A");
    ASSERT_EQ(::mkdir(dir.PathOf("Kopije").c_str(), 0755), 0);
    test::GiveToOrdinaryUser(dir.Path());
    ASSERT_EQ(::chmod(dir.PathOf("Kopije").c_str(), 0555), 0);
    const test::ChildOutcome outcome = test::RunAsOrdinaryUser([&] {
        const std::string problem = EndTheWorkOn(dir.Path(), Day(12, 24));
        // Handed back to the test as a report line with status 0.
        throw ProgramStop{0, problem, false};
    });
    ASSERT_EQ(::chmod(dir.PathOf("Kopije").c_str(), 0755), 0);

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.report.rfind("videoklub: saved without the day's backup: ", 0), 0u)
        << outcome.report;
    EXPECT_NE(outcome.report.find("Kopije/2026-12-24"), std::string::npos) << outcome.report;
    EXPECT_EQ(outcome.report.find('\n'), std::string::npos);
    EXPECT_EQ(dir.ReadFile("Filmovi.dat"), expectedDir.ReadFile("Filmovi.dat"));
    EXPECT_EQ(dir.ReadFile("Clanovi.dat"), expectedDir.ReadFile("Clanovi.dat"));
    EXPECT_TRUE(dir.EntriesOf(dir.PathOf("Kopije")).empty());
}

// A save whose rename fails after the old file was linked into the day's folder takes the link
// away again: the data file keeps one name, so the next save still replaces it, and the day's
// backup is made by that save. The rename is made to fail by taking the save's temporary file
// away just after the backup's link was made.
TEST(DayBackupsTest, TheLinkIsTakenBackWhenTheSavesRenameFails) {
    TemporaryDirectory dir;
    dir.WriteFile("Filmovi.dat", "previous");
    const ino_t previous = StatusOf(dir.PathOf("Filmovi.dat")).st_ino;
    constexpr std::size_t RecordSize = 8;
    const auto save = [&](const OldFileKeeper& keeper) {
        RecordFile file(RecordSize, 1);
        file.Bind(dir.PathOf("Filmovi.dat"));
        file.Create(RecordSize, keeper);
        const std::string record = "new file";
        file.Write(std::span(reinterpret_cast<const std::uint8_t*>(record.data()), RecordSize));
        file.Close();
    };

    DayBackups backups(dir.Path(), {2026, 12, 24});
    const OldFileKeeper keep = backups.KeeperFor("Filmovi.dat");
    bool linked = false;
    const OldFileKeeper keepThenLoseTheNewFile = [&](const OldFile& oldFile,
                                                     bool replacing) -> std::optional<std::string> {
        std::optional<std::string> link = keep(oldFile, replacing);
        linked = link.has_value() &&
                 StatusOf(dir.PathOf("Kopije/2026-12-24/Filmovi.dat")).st_ino == previous;
        for (const std::string& name : dir.Entries()) {
            if (TemporaryFileOwner(name, "Filmovi.dat")) {
                EXPECT_EQ(::unlink(dir.PathOf(name).c_str()), 0);
            }
        }
        return link;
    };
    bool stopped = false;
    try {
        save(keepThenLoseTheNewFile);
    } catch (const ProgramStop& stop) {
        stopped = true;
        EXPECT_EQ(stop.status, 2) << stop.report;
    }
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(linked);  // the failure came after the link was made
    EXPECT_TRUE(dir.EntriesOf(dir.PathOf("Kopije/2026-12-24")).empty());
    EXPECT_EQ(StatusOf(dir.PathOf("Filmovi.dat")).st_nlink, 1u);
    EXPECT_EQ(dir.ReadFile("Filmovi.dat"), "previous");
    EXPECT_EQ(backups.Problem(), "");

    // The next save replaces the file, and keeps the previous one by a link.
    DayBackups again(dir.Path(), {2026, 12, 24});
    save(again.KeeperFor("Filmovi.dat"));
    EXPECT_EQ(dir.ReadFile("Filmovi.dat"), "new file");
    EXPECT_NE(StatusOf(dir.PathOf("Filmovi.dat")).st_ino, previous);
    EXPECT_EQ(StatusOf(dir.PathOf("Kopije/2026-12-24/Filmovi.dat")).st_ino, previous);
    EXPECT_EQ(BackupOf(dir, "2026-12-24", "Filmovi.dat"), "previous");
}

// A file system of its own mounted over the backup folder, in a mount namespace of the test
// process's own, so that it goes with the process whatever happens; taken away at the end.
class BackupFolderOnItsOwnDisk {
  public:
    explicit BackupFolderOnItsOwnDisk(const std::string& where) : where_(where) {
        mounted_ = ::geteuid() == 0 && ::mkdir(where.c_str(), 0755) == 0 &&
                   ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~BackupFolderOnItsOwnDisk() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    BackupFolderOnItsOwnDisk(const BackupFolderOnItsOwnDisk&) = delete;
    BackupFolderOnItsOwnDisk& operator=(const BackupFolderOnItsOwnDisk&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::string where_;
    bool mounted_ = false;
};

// Where the file system refuses the link (the backup folder on another one: EXDEV), the
// replaced file is copied into the day's folder instead, and the save still replaces it.
TEST(DayBackupsTest, AFileTheBackupFolderTakesNoLinkToIsCopied) {
    TemporaryDirectory dir;
    WriteClub(dir, "A");
    const ino_t previousFilms = StatusOf(dir.PathOf("Filmovi.dat")).st_ino;
    const ino_t previousMembers = StatusOf(dir.PathOf("Clanovi.dat")).st_ino;
    BackupFolderOnItsOwnDisk disk(dir.PathOf("Kopije"));
    if (!disk.Mounted()) {
        GTEST_SKIP() << "needs the super-user and a file system that may be mounted";
    }

    EXPECT_EQ(EndTheWorkOn(dir.Path(), Day(12, 24)), "");

    EXPECT_EQ(dir.EntriesOf(dir.PathOf("Kopije/2026-12-24")),
              (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
    EXPECT_EQ(BackupOf(dir, "2026-12-24", "Filmovi.dat"), Films("FILM A"));
    EXPECT_EQ(BackupOf(dir, "2026-12-24", "Clanovi.dat"), Members("Clan A"));
    for (const auto& [name, previous] :
         {std::pair{"Filmovi.dat", previousFilms}, {"Clanovi.dat", previousMembers}}) {
        SCOPED_TRACE(name);
        const struct stat data = StatusOf(dir.PathOf(name));
        EXPECT_NE(data.st_ino, previous);  // replaced, not written in place
        EXPECT_EQ(data.st_nlink, 1u);
        EXPECT_NE(dir.ReadFile(name), BackupOf(dir, "2026-12-24", name));
    }
}

}  // namespace
}  // namespace videoklub
