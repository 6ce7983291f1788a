// A club's folder shared by a group: whatever its members or its owner do in it while the
// program runs (a link put over a data file, a folder swapped, names planted, a read lock),
// the program, run by root or by another user, saves the files it loaded or refuses with 5,
// and never reads, writes, creates or removes a file elsewhere. The users and groups are
// numbers only; the tests take their parts in child processes, so they need the super-user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "shell/program.h"
#include "storage/fault_seam.h"
#include "storage/file_claim.h"
#include "storage/record_file.h"
#include "support/child_process.h"
#include "support/scripted_terminal.h"
#include "support/shared_folder_fixture.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::RunInChild;
using test::TemporaryDirectory;
using namespace test::club_users;

// The test's folder holds the club's folder "club" (the owner's, shared with the group: mode
// 2770, the data files 0660) and root's own folder "private" (0700) with a secret in it.
class SharedFolderTest : public test::SharedFolderFixture {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the test takes other users' parts, which needs the super-user";
        }
        ASSERT_NO_FATAL_FAILURE(MakeSharedClub(0755));
        private_ = dir_.PathOf("private");
        MakeFile("private/secret", Secret(), 0, 0, 0600);
    }

    // Ten film records' worth of root's secret, a film file as far as its size goes.
    static std::string Secret() { return std::string(3400, 'S'); }

    // What root's private folder holds: each entry with its owner, bits, inode and a hash of
    // its contents.
    std::vector<std::string> PrivateState() const {
        std::vector<std::string> state;
        for (const std::string& name : TemporaryDirectory::EntriesOf(private_)) {
            const struct stat status = StatusOf(private_ + "/" + name);
            state.push_back(
                name + " " + std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) +
                " " + std::to_string(status.st_mode & 07777) + " " + std::to_string(status.st_ino) +
                " " + std::to_string(std::hash<std::string>{}(dir_.ReadFile("private/" + name))));
        }
        return state;
    }

    std::string private_;
};

// The program as root runs it on the club folder: the claim, the start-up, `during` while
// the operator works, and the end of work.
test::ChildOutcome RunTheProgram(const User& user, const std::string& folder,
                                 const std::function<void()>& during) {
    return RunAs(user, [&] {
        test::ScriptedTerminal terminal;
        Console console(terminal);
        Club club(folder);
        ClaimDataFiles(club);
        StartUp(club);
        during();
        ShutDown(console, club);
    });
}

// The program of a user on the club folder, started and left at its main menu until the end
// of work is asked for.
class BackgroundProgram {
  public:
    BackgroundProgram(const User& user, const std::string& folder) {
        int started[2];
        EXPECT_EQ(::pipe(started), 0);
        EXPECT_EQ(::pipe(end_), 0);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(started[0]);
            ::close(end_[1]);
            const test::ChildOutcome outcome = RunTheProgram(user, folder, [&] {
                [[maybe_unused]] const ssize_t told = ::write(started[1], "s", 1);
                char byte = 0;
                [[maybe_unused]] const ssize_t waited = ::read(end_[0], &byte, 1);
            });
            ::_exit(outcome.status == 0 ? 0 : 1);
        }
        ::close(started[1]);
        ::close(end_[0]);
        char byte = 0;
        EXPECT_EQ(::read(started[0], &byte, 1), 1) << "the program did not start";
        ::close(started[0]);
    }
    ~BackgroundProgram() { EndTheWork(); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Ends the work; the exit status (0 when both files were saved).
    int EndTheWork() {
        if (child_ > 0) {
            ::close(end_[1]);
            int status = 0;
            ::waitpid(child_, &status, 0);
            child_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return status_;
    }

  private:
    pid_t child_ = -1;
    int end_[2] = {-1, -1};
    int status_ = -1;
};

// While root works in the club folder, a member of the group (or its owner) renames a link
// over the member file, to have the end of work create root's file of their choice.
TEST_F(SharedFolderTest, ALinkRenamedOverADataFileDuringTheRunIsRefusedWithFive) {
    for (const User* attacker : {&ColleagueUser, &OwnerUser}) {
        SCOPED_TRACE(attacker->uid);
        const std::string target = private_ + "/authorized_keys";
        const std::string clanovi = club_ + "/Clanovi.dat";
        const ino_t members = StatusOf(clanovi).st_ino;
        const std::string films = dir_.ReadFile("club/Filmovi.dat");
        const test::ChildOutcome outcome = RunTheProgram(Root, club_, [&] {
            DoOrThrow(*attacker, [&] {
                const std::string swap = club_ + "/.swap";
                Check(::symlink(target.c_str(), swap.c_str()) == 0, "symlink");
                Check(::rename(swap.c_str(), clanovi.c_str()) == 0, "rename");
            });
        });
        EXPECT_EQ(outcome.status, 5);
        EXPECT_EQ(outcome.report, "Runtime error 005 at 0002:0020.");
        EXPECT_FALSE(Exists(target));
        EXPECT_EQ(PrivateState().size(), 1U);
        // Refused before either file is replaced: the film file is as it was; the member
        // file the start loaded is gone from its name, and nothing but the session's journal
        // was put in the folder.
        EXPECT_EQ(dir_.ReadFile("club/Filmovi.dat"), films);
        EXPECT_TRUE(S_ISLNK(StatusOf(clanovi).st_mode));
        EXPECT_NE(StatusOf(clanovi).st_ino, members);
        EXPECT_EQ(TemporaryDirectory::EntriesOf(club_),
                  (std::vector<std::string>{".videoklub-journal", "Clanovi.dat", "Filmovi.dat"}));
        // Back to a club file for the next attacker.
        ASSERT_EQ(::unlink(clanovi.c_str()), 0);
        ASSERT_EQ(::unlink((club_ + "/.videoklub-journal").c_str()), 0);
        MakeFile("club/Clanovi.dat", "", Owner, ClubGroup, 0660);
    }
}

// Before the operator starts, the film file is replaced by a link to a file that the one who
// placed it may not read: the operator's (root's, or a member's own) private file. The start
// refuses it without opening it, and nothing reads or writes it.
TEST_F(SharedFolderTest, ALinkToAPrivateFilePlacedBeforeTheStartLeavesItUnread) {
    MakeFolder("home", Colleague, Colleague, 0700);
    MakeFile("home/private", Secret(), Colleague, Colleague, 0600);
    struct Case {
        const User* attacker;
        const User* runner;
        std::string target;
    };
    const Case cases[] = {
        {&ColleagueUser, &Root, private_ + "/secret"},
        {&OwnerUser, &Root, private_ + "/secret"},
        {&OwnerUser, &ColleagueUser, dir_.PathOf("home/private")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.attacker->uid) + " for " + std::to_string(c.runner->uid));
        const std::string filmovi = club_ + "/Filmovi.dat";
        DoOrThrow(*c.attacker, [&] {
            Check(::unlink(filmovi.c_str()) == 0, "unlink");
            Check(::symlink(c.target.c_str(), filmovi.c_str()) == 0, "symlink");
        });
        const struct stat before = StatusOf(c.target);
        FileWatch watch(c.target);
        const test::ChildOutcome outcome = RunTheProgram(*c.runner, club_, [] {});
        EXPECT_EQ(outcome.status, 5);
        EXPECT_EQ(outcome.report, "Runtime error 005 at 0001:0010.");
        EXPECT_EQ(watch.Events(), "");
        const struct stat after = StatusOf(c.target);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_TRUE(dir_.ReadFile(c.target.substr(dir_.Path().size() + 1)) == Secret());
        ASSERT_EQ(::unlink(filmovi.c_str()), 0);
        MakeFile("club/Filmovi.dat", std::string(FilmFileSize, '\0'), Owner, ClubGroup, 0660);
    }
}

// The film file lives in a folder of the club folder, reached through the owner's link, and a
// member of the group swaps that folder for a link to root's private folder.
class SwappedFolderTest : public SharedFolderTest {
  protected:
    void SetUp() override {
        SharedFolderTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        MakeFolder("club/store", Owner, ClubGroup, 02770);
        MakeFile("club/store/films", std::string(FilmFileSize, '\0'), Owner, ClubGroup, 0660);
        const std::string filmovi = club_ + "/Filmovi.dat";
        ASSERT_EQ(::unlink(filmovi.c_str()), 0);
        ASSERT_EQ(::symlink("store/films", filmovi.c_str()), 0);
        ASSERT_EQ(::lchown(filmovi.c_str(), Owner, ClubGroup), 0);
        loaded_ = StatusOf(club_ + "/store/films").st_ino;
        before_ = PrivateState();
        club = club_;
        privateFolder = private_;
        swapped = false;
    }
    void TearDown() override { InstallStorageFaults(nullptr); }

    // Swaps the folder, once: the action the seam runs as the save begins.
    static void SwapTheFolder() {
        if (swapped) {
            return;
        }
        swapped = true;
        DoOrThrow(ColleagueUser, [] {
            Check(::rename((club + "/store").c_str(), (club + "/store.real").c_str()) == 0,
                  "rename");
            Check(::symlink(privateFolder.c_str(), (club + "/store").c_str()) == 0, "symlink");
        });
    }

    static inline std::string club;
    static inline std::string privateFolder;
    static inline bool swapped = false;
    ino_t loaded_ = 0;
    std::vector<std::string> before_;
};

// Swapped while the operator works: the save finds the name leading elsewhere and refuses.
TEST_F(SwappedFolderTest, AFolderSwappedDuringTheRunIsRefusedWithFive) {
    const test::ChildOutcome outcome = RunTheProgram(Root, club_, [] { SwapTheFolder(); });
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.report, "Runtime error 005 at 0001:0020.");
    EXPECT_EQ(PrivateState(), before_);
    EXPECT_EQ(StatusOf(club_ + "/store.real/films").st_ino, loaded_);
    EXPECT_EQ(TemporaryDirectory::EntriesOf(club_ + "/store.real"),
              std::vector<std::string>{"films"});
}

// Swapped just after the save has checked the file: the save writes the file it loaded, in
// the folder it loaded it from; root's folder is left as it was.
TEST_F(SwappedFolderTest, AFolderSwappedBetweenTheChecksAndTheWritingChangesNothingElsewhere) {
    const test::ChildOutcome outcome = RunTheProgram(Root, club_, [] {
        static StorageFaults faults;
        faults.Before(StorageStep::BeginSave, SwapTheFolder);
        InstallStorageFaults(&faults);
    });
    ASSERT_EQ(outcome.status, 0) << outcome.report;
    EXPECT_EQ(PrivateState(), before_);
    const struct stat saved = StatusOf(club_ + "/store.real/films");
    EXPECT_TRUE(dir_.ReadFile("club/store.real/films") == std::string(FilmFileSize, '\0'));
    EXPECT_NE(saved.st_ino, loaded_);  // replaced by the new file, as a save does
    EXPECT_EQ(saved.st_uid, Owner);
    EXPECT_EQ(saved.st_gid, ClubGroup);
    EXPECT_EQ(saved.st_mode & 07777, 0660U);
    EXPECT_EQ(TemporaryDirectory::EntriesOf(club_ + "/store.real"),
              std::vector<std::string>{"films"});
}

// Links planted at every temporary name an earlier save would have tried for the program's
// process number cost the save nothing, and lead it nowhere.
TEST_F(SharedFolderTest, PlantedTemporaryNamesForTheProcessNumberDoNotStopTheSave) {
    const test::ChildOutcome outcome = RunTheProgram(Root, club_, [&] {
        const std::string pid = std::to_string(::getpid());
        DoOrThrow(ColleagueUser, [&] {
            for (const char* base : {".Filmovi.dat.", ".Clanovi.dat."}) {
                for (int attempt = 0; attempt < 100; ++attempt) {
                    const std::string name =
                        club_ + "/" + base + pid + "-" + std::to_string(attempt) + ".tmp";
                    Check(::symlink((private_ + "/planted").c_str(), name.c_str()) == 0, "symlink");
                }
            }
        });
    });
    ASSERT_EQ(outcome.status, 0) << outcome.report;
    EXPECT_EQ(dir_.ReadFile("club/Filmovi.dat").size(), FilmFileSize);
    EXPECT_FALSE(Exists(private_ + "/planted"));
    // The planted links are another user's, not the program's to remove; beside them only the
    // data files and the day's backups.
    EXPECT_EQ(TemporaryDirectory::EntriesOf(club_).size(), 2U + 200U + 1U);
    EXPECT_TRUE(Exists(club_ + "/Kopije"));
}

// Someone who may only read the data files (not of the group) holds a read lock on them: the
// operator starts and ends the work all the same; a second operator, the same or another, is
// still kept out while the first works.
TEST_F(SharedFolderTest, AReadersLockDoesNotKeepTheOperatorsOut) {
    // Everyone may read the club; only the owner and the group may write it.
    ASSERT_EQ(::chmod(club_.c_str(), 02775), 0);
    for (const char* file : {"club/Filmovi.dat", "club/Clanovi.dat"}) {
        ASSERT_EQ(::chmod(dir_.PathOf(file).c_str(), 0664), 0);
    }
    for (const int command : {F_SETLK, F_OFD_SETLK}) {
        SCOPED_TRACE(command);
        ReadersLocks locks(club_, {"/Filmovi.dat", "/Clanovi.dat"}, command);
        ASSERT_TRUE(locks.Taken());

        // The first operator and the one who starts while the first works.
        const std::pair<const User*, const User*> operators[] = {
            {&OwnerUser, &OwnerUser}, {&Root, &Root}, {&ColleagueUser, &OwnerUser}};
        for (const auto& [first, second] : operators) {
            SCOPED_TRACE(std::to_string(first->uid) + " then " + std::to_string(second->uid));
            BackgroundProgram working(*first, club_);
            const test::ChildOutcome refused = RunAs(*second, [&] {
                Club club(club_);
                ClaimDataFiles(club);
            });
            EXPECT_EQ(refused.status, 32);
            EXPECT_EQ(refused.report, "Runtime error 032 at 0001:0070.");
            EXPECT_EQ(working.EndTheWork(), 0);
        }
        EXPECT_EQ(dir_.ReadFile("club/Filmovi.dat").size(), FilmFileSize);
        locks.Release();
    }
}

// A member of the group links the film file into root's private folder, where a file named
// like a temporary file of a save lies beside the link's target: the start removes nothing
// there.
TEST_F(SharedFolderTest, TheCleanUpRemovesNothingBesideATargetOutsideTheClaimedFolder) {
    const std::string filmovi = club_ + "/Filmovi.dat";
    MakeFile("private/big", std::string(FilmFileSize, 'b'), 0, 0, 0600);
    MakeFile("private/.big.99999-0.tmp", "partial", 0, 0, 0600);
    for (const User* attacker : {&ColleagueUser, &OwnerUser}) {
        SCOPED_TRACE(attacker->uid);
        DoOrThrow(*attacker, [&] {
            Check(::unlink(filmovi.c_str()) == 0, "unlink");
            Check(::symlink((private_ + "/big").c_str(), filmovi.c_str()) == 0, "symlink");
        });
        const std::vector<std::string> before = PrivateState();
        const test::ChildOutcome outcome = RunTheProgram(Root, club_, [] {});
        EXPECT_EQ(outcome.status, 5);
        EXPECT_EQ(PrivateState(), before);
        EXPECT_TRUE(Exists(private_ + "/.big.99999-0.tmp"));
        ASSERT_EQ(::unlink(filmovi.c_str()), 0);
        MakeFile("club/Filmovi.dat", std::string(FilmFileSize, '\0'), Owner, ClubGroup, 0660);
    }
}

// A member of the group puts links to root's private folder in the backup folder's place, in
// the day's place, and in the place of an old day the end of work would drop: the backups
// neither make nor remove anything there, and the files are saved all the same.
TEST_F(SharedFolderTest, TheDaysBackupsFollowNoLinkOutOfTheDataFolder) {
    MakeFile("private/Filmovi.dat", "root's own", 0, 0, 0600);
    const std::string backups = club_ + "/Kopije";
    // 2026-12-22 is the scripted terminal's day; fourteen later days put 2026-11-01 behind.
    const std::vector<std::vector<std::string>> links = {
        {"Kopije"}, {"Kopije/2026-12-22"}, {"Kopije/2026-11-01"}};
    for (const std::vector<std::string>& planted : links) {
        SCOPED_TRACE(planted.front());
        DoOrThrow(ColleagueUser, [&] {
            if (planted.front() != "Kopije") {
                Check(::mkdir(backups.c_str(), 0770) == 0, "mkdir");
                for (int day = 23; day <= 31; ++day) {
                    const std::string name = backups + "/2026-12-" + std::to_string(day);
                    Check(::mkdir(name.c_str(), 0770) == 0, "mkdir day");
                }
                for (int day = 1; day <= 6; ++day) {
                    const std::string name = backups + "/2027-01-0" + std::to_string(day);
                    Check(::mkdir(name.c_str(), 0770) == 0, "mkdir day");
                }
            }
            const std::string link = club_ + "/" + planted.front();
            Check(::symlink(private_.c_str(), link.c_str()) == 0, "symlink");
        });
        const std::vector<std::string> before = PrivateState();
        const test::ChildOutcome outcome = RunTheProgram(Root, club_, [] {});
        EXPECT_EQ(outcome.status, 0) << outcome.report;
        EXPECT_EQ(PrivateState(), before);
        EXPECT_EQ(dir_.ReadFile("club/Filmovi.dat").size(), FilmFileSize);
        std::error_code ignored;
        std::filesystem::remove_all(backups, ignored);
    }
}

// The folder's owner flips the film file between an ordinary file and a link to a device as
// fast as it can while root's program claims it, again and again: the device is never opened
// for writing, each claim either takes the ordinary file or refuses with 5.
TEST_F(SharedFolderTest, AFileSwappedWithALinkToADeviceNeverHasTheDeviceOpened) {
    MakeFolder("devices", 0, 0, 0755);
    const std::string device = dir_.PathOf("devices/null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        GTEST_SKIP() << "the system lets no device be made here";
    }
    ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
    // The owner's own folder, which only the owner writes: its links are followed.
    MakeFolder("own", Owner, Owner, 0755);
    const std::string folder = dir_.PathOf("own");
    MakeFile("own/Filmovi.dat", "", Owner, Owner, 0644);
    FileWatch watch(device);

    const pid_t flipper = ::fork();
    if (flipper == 0) {
        if (::setgid(Owner) != 0 || ::setuid(Owner) != 0) {
            ::_exit(1);
        }
        // The name and a link to the device change places, one system call each time.
        const std::string name = folder + "/Filmovi.dat";
        const std::string link = folder + "/link";
        if (::symlink(device.c_str(), link.c_str()) != 0) {
            ::_exit(1);
        }
        for (;;) {
            ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE);
        }
    }
    constexpr int Claims = 5000;
    int claimed = 0;
    int refused = 0;
    const test::ChildOutcome outcome = RunInChild([&] {
        int held = 0;
        int stopped = 0;
        for (int i = 0; i < Claims; ++i) {
            FileClaim claim(1);
            try {
                claim.Take(folder + "/Filmovi.dat");
                held += claim.Held() ? 1 : 0;
            } catch (const ProgramStop& stop) {
                Check(stop.report == "Runtime error 005 at 0001:0010.", "another report");
                ++stopped;
            }
        }
        // The counts, as the exit status cannot carry them.
        const std::string counts = std::to_string(held) + " " + std::to_string(stopped);
        throw ProgramStop{0, counts};
    });
    ::kill(flipper, SIGKILL);
    ::waitpid(flipper, nullptr, 0);
    ASSERT_EQ(outcome.status, 0) << outcome.report;
    std::sscanf(outcome.report.c_str(), "%d %d", &claimed, &refused);
    EXPECT_EQ(watch.Events(), "");
    // Both kinds of name were met, or the test proved nothing.
    EXPECT_GT(claimed, 0);
    EXPECT_GT(refused, 0);
    RecordProperty("claimed", claimed);
    RecordProperty("refused", refused);
}

}  // namespace
}  // namespace videoklub
