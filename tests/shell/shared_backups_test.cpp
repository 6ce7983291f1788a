// The day's backups in a club's folder shared by a group: whatever a member of the group (or
// the folder's owner) does to the data files or to Kopije/ while the program runs, the backups
// hold nothing but the files the save held, and the owner's days are never removed by a day or
// a folder someone else made. The users and groups are numbers only; the tests take their
// parts in child processes, so they need the super-user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "shell/program.h"
#include "storage/fault_seam.h"
#include "storage/record_file.h"
#include "support/child_process.h"
#include "support/club_builders.h"
#include "support/scripted_terminal.h"
#include "support/shared_folder_fixture.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::TemporaryDirectory;
using test::club_users::Check;
using test::club_users::ClubGroup;
using test::club_users::Colleague;
using test::club_users::ColleagueUser;
using test::club_users::Exists;
using test::club_users::Owner;
using test::club_users::OwnerUser;
using test::club_users::Root;
using test::club_users::StatusOf;
using test::club_users::User;

// The scripted terminal's day.
const std::string Today = "2026-12-22";

// Runs the code as that user in a child process, with the umask of a group's members (what
// they make, their group may write).
test::ChildOutcome RunWithGroupUmask(const User& user, const std::function<void()>& body) {
    return test::club_users::RunAs(user, body, 002);
}

void DoWithGroupUmask(const User& user, const std::function<void()>& body) {
    test::club_users::Do(user, body, 002);
}

// Start-up, key 3 at the main menu and the end of work, as that user on that day; the exit
// status, and what the end of work said of the backups as the report.
test::ChildOutcome EndTheWorkAs(const User& user, const std::string& folder,
                                const std::string& day = Today) {
    return RunWithGroupUmask(user, [&] {
        test::ScriptedTerminal terminal;
        int year = 0;
        int month = 0;
        int date = 0;
        std::sscanf(day.c_str(), "%d-%d-%d", &year, &month, &date);
        terminal.today =
            CalendarDate{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                         static_cast<std::uint16_t>(date), 0};
        terminal.Type("3");
        Console console(terminal);
        Club club(folder);
        ClaimDataFiles(club);
        RunClub(console, club);
        throw ProgramStop{0, club.backupProblem, false};
    });
}

std::string Films(const std::string& title) {
    return test::FilmOnTheShelfRecord(title, '#');
}

std::string Members(int count, const std::string& tag) {
    std::string bytes;
    for (int card = 1; card <= count; ++card) {
        bytes += test::MemberRecordImage()
                     .Name(tag + " " + std::to_string(card))
                     .Byte(19, '#')
                     .Card(static_cast<std::int16_t>(card))
                     .Status('D')
                     .Bytes();
    }
    return bytes;
}

// Every entry under the folder that is not an ordinary file or a folder.
std::vector<std::string> StrangeEntriesUnder(const std::string& folder) {
    std::vector<std::string> strange;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        const struct stat status = StatusOf(entry.path().string());
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
            strange.push_back(entry.path().string());
        }
    }
    return strange;
}

// The test's folder holds the club's folder "club" (shared with the group: mode 2770, the data
// files 0660), the owner's home (0700) with the owner's notes, readable by all who reach them
// (0644), and root's own folder (0700) with a secret.
class SharedBackupsTest : public test::SharedFolderFixture {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the test takes other users' parts, which needs the super-user";
        }
        ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
        club_ = dir_.PathOf("club");
        MakeFolder("home", Owner, Owner, 0700);
        MakeFile("home/notes", Notes(), Owner, Owner, 0644);
        MakeFolder("private", 0, 0, 0700);
        MakeFile("private/secret", Notes(), 0, 0, 0600);
    }

    // The club's folder anew, of that owner, with its data files.
    void MakeClub(uid_t owner, int members = 3) {
        std::error_code ignored;
        std::filesystem::remove_all(club_, ignored);
        MakeFolder("club", owner, ClubGroup, 02770);
        films_ = Films("FILM A");
        members_ = Members(members, "Clan A");
        MakeFile("club/Filmovi.dat", films_, owner, ClubGroup, 0660);
        MakeFile("club/Clanovi.dat", members_, owner, ClubGroup, 0660);
    }

    static std::string Notes() { return "PIN=4711 and other things of the owner's own\n"; }

    std::string Backup(const std::string& day, const std::string& name) const {
        return dir_.ReadFile("club/Kopije/" + day + "/" + name);
    }

    std::string films_;
    std::string members_;
};

// A member of the group, waiting in a process of its own to do its part when the save's pause
// asks it to (the first pause, in the film file's save, before any old file is kept).
class ColleagueAtThePause {
  public:
    explicit ColleagueAtThePause(const std::function<bool()>& part) {
        int go[2];
        int done[2];
        EXPECT_EQ(::pipe(go), 0);
        EXPECT_EQ(::pipe(done), 0);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(go[1]);
            ::close(done[0]);
            if (::setgroups(1, &ClubGroup) != 0 || ::setgid(Colleague) != 0 ||
                ::setuid(Colleague) != 0) {
                ::_exit(2);
            }
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1) {
                ::_exit(1);
            }
            const bool partDone = part();
            [[maybe_unused]] const ssize_t told = ::write(done[1], "d", 1);
            ::_exit(partDone ? 0 : 3);
        }
        ::close(go[0]);
        ::close(done[1]);
        goFd = go[1];
        doneFd = done[0];
    }
    ~ColleagueAtThePause() {
        ::close(goFd);
        ::close(doneFd);
        Status();
    }
    ColleagueAtThePause(const ColleagueAtThePause&) = delete;
    ColleagueAtThePause& operator=(const ColleagueAtThePause&) = delete;

    // The save's pause: the part, once, before the save goes on.
    static void Act() {
        char byte = 0;
        if (goFd >= 0 && ::write(goFd, "g", 1) == 1) {
            [[maybe_unused]] const ssize_t waited = ::read(doneFd, &byte, 1);
        }
        goFd = -1;
    }
    // 0 when the part was done.
    int Status() {
        if (child_ > 0) {
            int status = 0;
            ::waitpid(child_, &status, 0);
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            child_ = -1;
        }
        return status_;
    }

  private:
    static inline int goFd = -1;
    static inline int doneFd = -1;
    pid_t child_ = -1;
    int status_ = -1;
};

// A member of the group renames a link over the film file just after the save has checked
// it, before the old file is kept: the backup is the file the save held, never the link nor
// what it leads to (the owner's notes, root's secret), for the owner, for root in the owner's
// folder, and for root in a folder of its own.
TEST_F(SharedBackupsTest, ALinkSwappedInDuringTheSaveIsNeverKept) {
    struct Case {
        const User* runner;
        uid_t folderOwner;
        std::string target;
    };
    const Case cases[] = {
        {&OwnerUser, Owner, dir_.PathOf("home/notes")},
        {&Root, Owner, dir_.PathOf("home/notes")},
        {&Root, 0, dir_.PathOf("private/secret")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.runner->uid) + " in a folder of " +
                     std::to_string(c.folderOwner));
        MakeClub(c.folderOwner);
        // The link renamed over the film file once the save has checked it.
        ColleagueAtThePause swap([&] {
            const std::string link = club_ + "/.swap";
            return ::symlink(c.target.c_str(), link.c_str()) == 0 &&
                   ::rename(link.c_str(), (club_ + "/Filmovi.dat").c_str()) == 0;
        });
        StorageFaults faults;
        faults.Before(StorageStep::BeginSave, ColleagueAtThePause::Act);
        InstallStorageFaults(&faults);
        const test::ChildOutcome outcome = EndTheWorkAs(*c.runner, club_);
        InstallStorageFaults(nullptr);
        ASSERT_EQ(swap.Status(), 0);
        ASSERT_EQ(outcome.status, 0) << outcome.report;
        EXPECT_EQ(outcome.report, "");
        const std::string kept = club_ + "/Kopije/" + Today + "/Filmovi.dat";
        ASSERT_TRUE(Exists(kept));
        const struct stat backup = StatusOf(kept);
        EXPECT_TRUE(S_ISREG(backup.st_mode));
        EXPECT_EQ(backup.st_uid, c.folderOwner);
        EXPECT_EQ(backup.st_mode & 07777, 0660U);
        EXPECT_TRUE(Backup(Today, "Filmovi.dat") == films_);
        EXPECT_TRUE(Backup(Today, "Clanovi.dat") == members_);
        EXPECT_EQ(StrangeEntriesUnder(club_ + "/Kopije"), std::vector<std::string>{});
        // The save put the new file in the link's place.
        EXPECT_TRUE(S_ISREG(StatusOf(club_ + "/Filmovi.dat").st_mode));
        EXPECT_TRUE(dir_.ReadFile(c.target.substr(dir_.Path().size() + 1)) == Notes());
    }
}

// The same attack as a member of the group would make it, with no hold on the program: it
// watches the club folder and renames its link over the member file the moment the save's new
// file appears there. The window is the writing of the new file; the tries that hit it are
// counted, and none may keep anything but the member file the save held.
TEST_F(SharedBackupsTest, ALinkRacedInWhenTheNewFileAppearsIsNeverKept) {
    constexpr int Tries = 20;
    for (const User* runner : {&OwnerUser, &Root}) {
        SCOPED_TRACE(runner->uid);
        int hit = 0;
        for (int attempt = 0; attempt < Tries; ++attempt) {
            // Enough members that the new file takes a while to write.
            MakeClub(Owner, 3000);
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t attacker = ::fork();
            if (attacker == 0) {
                ::close(ready[0]);
                if (::setgroups(1, &ClubGroup) != 0 || ::setgid(Colleague) != 0 ||
                    ::setuid(Colleague) != 0) {
                    ::_exit(2);
                }
                const int watch = ::inotify_init1(IN_CLOEXEC);
                const std::string swap = club_ + "/.swap";
                if (watch < 0 || ::inotify_add_watch(watch, club_.c_str(), IN_CREATE) < 0 ||
                    ::symlink(dir_.PathOf("home/notes").c_str(), swap.c_str()) != 0) {
                    ::_exit(2);
                }
                [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
                alignas(inotify_event) char buffer[4096];
                for (;;) {
                    pollfd wait{watch, POLLIN, 0};
                    if (::poll(&wait, 1, 10000) <= 0) {
                        ::_exit(1);  // the save never made a new member file
                    }
                    const ssize_t n = ::read(watch, buffer, sizeof buffer);
                    for (ssize_t at = 0; at < n;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                        if (event->len > 0 &&
                            std::string_view(event->name).starts_with(".Clanovi.dat.") &&
                            std::string_view(event->name).ends_with(".tmp")) {
                            const bool renamed =
                                ::rename(swap.c_str(), (club_ + "/Clanovi.dat").c_str()) == 0;
                            ::_exit(renamed ? 0 : 3);
                        }
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
            }
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            const test::ChildOutcome outcome = EndTheWorkAs(*runner, club_);
            int status = 0;
            ::waitpid(attacker, &status, 0);
            ASSERT_EQ(outcome.status, 0) << outcome.report;
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // The link went in before the save put its new file in place: the window was hit.
            if (S_ISREG(StatusOf(club_ + "/Clanovi.dat").st_mode)) {
                ++hit;
            }
            const std::string kept = club_ + "/Kopije/" + Today + "/Clanovi.dat";
            ASSERT_TRUE(Exists(kept));
            EXPECT_TRUE(S_ISREG(StatusOf(kept).st_mode));
            EXPECT_TRUE(Backup(Today, "Clanovi.dat") == members_) << "try " << attempt;
            EXPECT_EQ(StrangeEntriesUnder(club_ + "/Kopije"), std::vector<std::string>{});
        }
        RecordProperty(runner->uid == 0 ? "hit_as_root" : "hit_as_owner", hit);
        // The window was met, or the test proved nothing.
        EXPECT_GT(hit, 0) << "of " << Tries;
    }
}

// The member file has a second name, so its save goes in place and its backup is a copy; a
// member of the group makes the file far longer once the start has loaded it. The copy holds
// what the start loaded, no more.
TEST_F(SharedBackupsTest, ACopyKeepsNoMoreThanTheStartLoaded) {
    for (const User* runner : {&OwnerUser, &Root}) {
        SCOPED_TRACE(runner->uid);
        MakeClub(Owner);
        ASSERT_EQ(::link((club_ + "/Clanovi.dat").c_str(), (club_ + "/clanovi-druga").c_str()), 0);
        ColleagueAtThePause grow([&] {
            const int fd = ::open((club_ + "/Clanovi.dat").c_str(), O_WRONLY | O_APPEND);
            const std::string more(1 << 20, 'x');
            const bool grown = fd >= 0 && ::write(fd, more.data(), more.size()) ==
                                              static_cast<ssize_t>(more.size());
            ::close(fd);
            return grown;
        });
        StorageFaults faults;
        faults.Before(StorageStep::BeginSave, ColleagueAtThePause::Act);
        InstallStorageFaults(&faults);
        const test::ChildOutcome outcome = EndTheWorkAs(*runner, club_);
        InstallStorageFaults(nullptr);
        ASSERT_EQ(grow.Status(), 0);
        ASSERT_EQ(outcome.status, 0) << outcome.report;
        EXPECT_EQ(outcome.report, "");
        EXPECT_EQ(Backup(Today, "Clanovi.dat").size(), members_.size());
        EXPECT_TRUE(Backup(Today, "Clanovi.dat") == members_);
    }
}

// The owner's real days, in a backup folder that an earlier version of the program made under
// the group's umask (the folders 2775: the group may write them), each day with its two files.
const std::vector<std::string> RealDays = {"2026-12-01", "2026-12-02", "2026-12-03"};

class TakenBackupsTest : public SharedBackupsTest {
  protected:
    void MakeClubWithRealDays() {
        MakeClub(Owner);
        MakeFolder("club/Kopije", Owner, ClubGroup, 02775);
        for (const std::string& day : RealDays) {
            MakeFolder("club/Kopije/" + day, Owner, ClubGroup, 02775);
            MakeFile("club/Kopije/" + day + "/Filmovi.dat", Films("FILM " + day), Owner, ClubGroup,
                     0660);
            MakeFile("club/Kopije/" + day + "/Clanovi.dat", Members(1, day), Owner, ClubGroup,
                     0660);
        }
    }

    // Each real day's film backup, wherever a member of the group has moved its folder to:
    // its contents name the day.
    int RealDaysLeft() const {
        int left = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(club_, ignored)) {
            const std::string path = entry.path().string();
            if (path.ends_with("/Filmovi.dat") && S_ISREG(StatusOf(path).st_mode)) {
                const std::string bytes = dir_.ReadFile(path.substr(dir_.Path().size() + 1));
                for (const std::string& day : RealDays) {
                    left += bytes == Films("FILM " + day) ? 1 : 0;
                }
            }
        }
        return left;
    }
};

// Fourteen days of a member of the group, dated before today, each with two files of the
// right names: more than enough to put the owner's days behind the fourteen newest.
void PlantFourteenDays(const std::string& backups) {
    for (int day = 4; day <= 17; ++day) {
        const std::string folder =
            backups + "/2026-12-" + (day < 10 ? "0" : "") + std::to_string(day);
        Check(::mkdir(folder.c_str(), 0775) == 0, "mkdir " + folder);
        for (const char* name : {"/Filmovi.dat", "/Clanovi.dat"}) {
            const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0664);
            Check(fd >= 0 && ::write(fd, "planted", 7) == 7, "plant");
            ::close(fd);
        }
    }
}

// The owner's days renamed to old dates, where the folder lets a member of the group do it.
void MoveTheRealDays(const std::string& from, const std::string& to) {
    for (std::size_t i = 0; i < RealDays.size(); ++i) {
        const std::string old = to + "/2025-01-0" + std::to_string(i + 1);
        Check(::rename((from + "/" + RealDays[i]).c_str(), old.c_str()) == 0, "rename day");
    }
}

// A member of the group takes the backup folder over, or fills the owner's with days of its
// own, or makes today's folder first with two files of the right names: the end of work of the
// owner (or of root in the owner's folder) saves, removes none of the owner's days, and says
// in one line where it kept no backup.
TEST_F(TakenBackupsTest, DaysOfAnotherUserNeitherCountNorPushTheOwnersDaysOut) {
    struct Attack {
        std::string name;
        std::function<void(const std::string& backups)> make;
        bool todayKept;
    };
    const Attack attacks[] = {
        {"the backup folder taken over",
         [this](const std::string& backups) {
             const std::string alt = club_ + "/Kopije.alt";
             Check(::rename(backups.c_str(), alt.c_str()) == 0, "rename");
             Check(::mkdir(backups.c_str(), 0770) == 0, "mkdir");
             MoveTheRealDays(alt, backups);
             PlantFourteenDays(backups);
         },
         false},
        {"days planted in the owner's folder",
         [](const std::string& backups) {
             MoveTheRealDays(backups, backups);
             PlantFourteenDays(backups);
         },
         true},
        {"today's folder made first",
         [](const std::string& backups) {
             const std::string today = backups + "/" + Today;
             Check(::mkdir(today.c_str(), 0775) == 0, "mkdir today");
             for (const char* name : {"/Filmovi.dat", "/Clanovi.dat"}) {
                 const int fd = ::open((today + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0664);
                 Check(fd >= 0 && ::write(fd, "planted", 7) == 7, "plant");
                 ::close(fd);
             }
         },
         false},
    };
    for (const User* runner : {&OwnerUser, &Root}) {
        for (const Attack& attack : attacks) {
            SCOPED_TRACE(attack.name + " for " + std::to_string(runner->uid));
            MakeClubWithRealDays();
            const std::string backups = club_ + "/Kopije";
            DoWithGroupUmask(ColleagueUser, [&] { attack.make(backups); });

            const test::ChildOutcome outcome = EndTheWorkAs(*runner, club_);
            ASSERT_EQ(outcome.status, 0) << outcome.report;
            EXPECT_EQ(RealDaysLeft(), 3);
            EXPECT_NE(dir_.ReadFile("club/Filmovi.dat"), films_);  // saved all the same
            if (attack.todayKept) {
                EXPECT_EQ(outcome.report, "");
                EXPECT_TRUE(Backup(Today, "Filmovi.dat") == films_);
                EXPECT_EQ(StatusOf(backups + "/" + Today).st_uid, Owner);
                // The owner's folder is the owner's alone from now on.
                EXPECT_EQ(StatusOf(backups).st_mode & (S_IWGRP | S_IWOTH), 0U);
            } else {
                EXPECT_EQ(outcome.report.rfind("videoklub: saved without the day's backup: ", 0),
                          0U)
                    << outcome.report;
                EXPECT_NE(outcome.report.find("belongs to another user"), std::string::npos)
                    << outcome.report;
                EXPECT_EQ(outcome.report.find('\n'), std::string::npos);
            }
        }
    }
}

// A member of the group who is not the folder's owner may not write the owner's backup
// folder: the save goes on without a backup and says so, and makes no backup folder of its
// own, which would keep the owner's backups out.
TEST_F(SharedBackupsTest, AMemberOfTheGroupMakesNoBackupFolderOfItsOwn) {
    MakeClub(Owner);
    const test::ChildOutcome outcome = EndTheWorkAs(ColleagueUser, club_);
    ASSERT_EQ(outcome.status, 0) << outcome.report;
    EXPECT_EQ(outcome.report.rfind("videoklub: saved without the day's backup: ", 0), 0U)
        << outcome.report;
    EXPECT_FALSE(Exists(club_ + "/Kopije"));

    const test::ChildOutcome owners = EndTheWorkAs(OwnerUser, club_);
    ASSERT_EQ(owners.status, 0) << owners.report;
    EXPECT_EQ(owners.report, "");
    EXPECT_EQ(StatusOf(club_ + "/Kopije").st_uid, Owner);
    EXPECT_EQ(StatusOf(club_ + "/Kopije").st_mode & (S_IWGRP | S_IWOTH), 0U);
}

}  // namespace
}  // namespace videoklub
