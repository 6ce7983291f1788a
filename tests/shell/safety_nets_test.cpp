// The program's own files beside the data files in a folder others share (the session journal,
// the lock files) and the readers beside a running program (the export, the check): whatever
// the club's group, an outsider or the folder's owner put there, they are opened only as the
// program's own, never read past the room the data files allow, and a refusal says whose
// identity the program worked in. The users and groups are numbers only; the tests take their
// parts in child processes, so they need the super-user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "shell/club_check.h"
#include "shell/club_export.h"
#include "shell/program.h"
#include "shell/stop_hints.h"
#include "storage/journal_reader.h"
#include "storage/journal_writer.h"
#include "support/child_process.h"
#include "support/scripted_terminal.h"
#include "support/shared_folder_fixture.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::TemporaryDirectory;
using namespace test::club_users;

// What a run of the program wrote on its error stream, and how it ended.
struct ProgramRun {
    test::ChildOutcome outcome;
    std::string error;
    std::string hint;
};

// The program as `user` runs it on a folder: the claim, the journal of an earlier session
// finished or set aside, the start-up, `during` while the operator works, the end of work.
ProgramRun RunTheProgram(
    const User& user, const std::string& folder, const TemporaryDirectory& dir,
    const std::function<void()>& during = [] {}) {
    const std::string errorFile = dir.PathOf("error.txt");
    const std::string hintFile = dir.PathOf("hint.txt");
    ::unlink(errorFile.c_str());
    ::unlink(hintFile.c_str());
    ProgramRun run;
    run.outcome = RunAs(user, [&] {
        std::ostringstream error;
        const auto keep = [&](const std::string& hint) {
            std::ofstream(errorFile) << error.str();
            std::ofstream(hintFile) << hint;
        };
        try {
            test::ScriptedTerminal terminal;
            Console console(terminal);
            Club club(folder);
            ClaimDataFiles(club);
            FinishEarlierSession(club);
            error << club.notices;
            StartUp(club);
            during();
            ShutDown(console, club);
        } catch (const ProgramStop& stop) {
            keep(StopHint(stop));
            throw;
        }
        keep("");
    });
    run.error = dir.ReadFile("error.txt");
    run.hint = dir.ReadFile("hint.txt");
    return run;
}

// The club's folder "club" (the owner's, shared with the group: 2770, the data files 0660)
// and root's own folder "private" (0700).
class SafetyNetsTest : public test::SharedFolderFixture {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the test takes other users' parts, which needs the super-user";
        }
        ASSERT_NO_FATAL_FAILURE(MakeSharedClub(0777));
    }

    // A session of the owner's killed at the main menu: its journal waits in the folder.
    void LeaveAJournal() {
        Do(OwnerUser, [&] {
            Club club(club_);
            ClaimDataFiles(club);
            StartUp(club);
            ::_exit(0);
        });
        ASSERT_TRUE(Exists(club_ + "/.videoklub-journal"));
    }
};

// A member of the group grows the journal a killed session left to 2 GiB: root's export reads
// neither it nor anything of it, and root's start sets it aside unread, says so in one line,
// and works and saves as ever.
TEST_F(SafetyNetsTest, AJournalGrownPastItsRoomIsSetAsideUnread) {
    LeaveAJournal();
    const std::string journal = club_ + "/.videoklub-journal";
    constexpr off_t Grown = off_t{2} << 30;
    Do(ColleagueUser, [&] { Check(::truncate(journal.c_str(), Grown) == 0, "truncate"); });
    FileWatch watch(journal, IN_OPEN | IN_ACCESS);

    const test::ChildOutcome exported = RunAs(Root, [&] {
        std::ostringstream out;
        std::ostringstream error;
        Check(ExportFilms(club_, out, error) == 0, "export: " + error.str());
        Check(out.str().rfind("Mesto,", 0) == 0, "the export's header row");
    });
    EXPECT_EQ(exported.status, 0) << exported.report;
    EXPECT_EQ(watch.Events(), "");

    const ProgramRun run = RunTheProgram(Root, club_, dir_);
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.report;
    EXPECT_EQ(watch.Events(), "");
    EXPECT_EQ(run.error,
              "videoklub: the journal of an earlier session was not applied (it is "
              "larger (2147483648 bytes) than any journal of these data files could "
              "be (" +
                  std::to_string(JournalRoom(FilmFileSize)) + " bytes)); it is kept as " + club_ +
                  "/videoklub-journal.not-applied.1, and the data files hold nothing of "
                  "its work\n");
    EXPECT_EQ(StatusOf(club_ + "/videoklub-journal.not-applied.1").st_size, Grown);
    EXPECT_FALSE(Exists(journal));
    EXPECT_EQ(dir_.ReadFile("club/Filmovi.dat"), std::string(FilmFileSize, '\0'));
}

// The writer keeps to the room the reader allows: an entry that would take the journal past it
// is refused, and the session goes on without a journal.
TEST(SessionJournalRoomTest, AnEntryPastTheRoomIsRefused) {
    TemporaryDirectory dir;
    dir.WriteFile("Filmovi.dat", std::string(FilmFileSize, '\0'));
    dir.WriteFile("Clanovi.dat", "");
    SessionJournal journal(dir.Path());
    journal.Begin(FileIdentity{}, FileIdentity{});
    ASSERT_TRUE(journal.Open());
    const std::vector<std::uint8_t> payload(std::size_t{1} << 20, 7);
    int taken = 0;
    while (journal.Append(JournalEntryKind::Command, payload)) {
        ++taken;
    }
    EXPECT_EQ(taken, static_cast<int>(MostCommandBytes / (payload.size() + 13)));
    EXPECT_EQ(journal.FailureError(), EFBIG);
    // What was written stays readable: the room of files of no size is the room it kept to.
    const JournalFound found = ReadJournal(dir.Path());
    EXPECT_EQ(found.state, JournalFound::State::Read) << found.why;
    EXPECT_EQ(found.entries.size(), static_cast<std::size_t>(taken));
}

// A member of the group plants both lock files at 0666 and an outsider holds a read lock on
// them: every operator starts and ends the work all the same, with lock files made anew that
// still keep a second operator out. Where the operator may not remove a planted one (another
// member's, in a folder with the sticky bit), the start stops with 5 and names it.
TEST_F(SafetyNetsTest, ALockFileOfOtherBitsWithAReadersLockIsMadeAnew) {
    // Outsiders may pass through the folder, as to a file linked from elsewhere.
    ASSERT_EQ(::chmod(club_.c_str(), 02771), 0);
    const auto plant = [&](const User& planter) {
        Do(planter, [&] {
            for (const char* name : {"/.Filmovi.dat.lock", "/.Clanovi.dat.lock"}) {
                const std::string path = club_ + name;
                ::unlink(path.c_str());
                const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
                Check(fd >= 0 && ::fchmod(fd, 0666) == 0, "plant");
                ::close(fd);
            }
        });
    };
    // The outsider's read locks on the lock files.
    const auto readLocks = [&] {
        auto locks = std::make_unique<ReadersLocks>(
            club_, std::vector<std::string>{"/.Filmovi.dat.lock", "/.Clanovi.dat.lock"},
            F_OFD_SETLK);
        EXPECT_TRUE(locks->Taken()) << "the outsider took no lock";
        return locks;
    };

    for (const User* user : {&OwnerUser, &Root, &ColleagueUser}) {
        SCOPED_TRACE(user->uid);
        plant(ColleagueUser);
        const std::unique_ptr<ReadersLocks> locks = readLocks();
        const ProgramRun run = RunTheProgram(*user, club_, dir_, [&] {
            const struct stat made = StatusOf(club_ + "/.Filmovi.dat.lock");
            Check((made.st_mode & 0777) == 0660, "the new lock file's bits");
            // The same user again (a child of this one can take no other).
            const test::ChildOutcome second = RunAs(*user, [&] {
                Club club(club_);
                ClaimDataFiles(club);
            });
            Check(second.status == 32, "a second operator kept out: " + second.report);
        });
        EXPECT_EQ(run.outcome.status, 0) << run.outcome.report << run.hint;
        EXPECT_FALSE(Exists(club_ + "/.Filmovi.dat.lock"));
        locks->Release();
    }

    // The sticky bit: only the folder's owner and a file's owner may remove it.
    ASSERT_EQ(::chmod(club_.c_str(), 03771), 0);
    plant(ThirdUser);
    const std::unique_ptr<ReadersLocks> locks = readLocks();
    const ProgramRun refused = RunTheProgram(ColleagueUser, club_, dir_);
    EXPECT_EQ(refused.outcome.status, 5);
    EXPECT_EQ(refused.outcome.report, "Runtime error 005 at 0001:0070.");
    EXPECT_NE(refused.hint.find(".Filmovi.dat.lock in " + club_ +
                                " is not a lock file videoklub can use"),
              std::string::npos)
        << refused.hint;
    EXPECT_NE(refused.hint.find("rm " + club_ + "/.Filmovi.dat.lock"), std::string::npos);
    const ProgramRun owners = RunTheProgram(OwnerUser, club_, dir_);
    EXPECT_EQ(owners.outcome.status, 0) << owners.outcome.report << owners.hint;
    locks->Release();
}

// With the film file the owner's alone (0600) and the member file the group's (0660), the
// journal, which holds film records too, is no more open than the film file: the group's
// member may not read it.
TEST_F(SafetyNetsTest, TheJournalIsNoMoreOpenThanEitherDataFile) {
    ASSERT_EQ(::chmod((club_ + "/Filmovi.dat").c_str(), 0600), 0);
    for (const User* user : {&OwnerUser, &Root}) {
        SCOPED_TRACE(user->uid);
        const ProgramRun run = RunTheProgram(*user, club_, dir_, [&] {
            const struct stat journal = StatusOf(club_ + "/.videoklub-journal");
            Check((journal.st_mode & 0777) == 0600, "the journal's bits");
            Check(journal.st_uid == Owner && journal.st_gid == ClubGroup, "the journal's owners");
            if (::geteuid() != 0) {
                return;  // only the super-user's child can take the member's part
            }
            const test::ChildOutcome read = RunAs(ColleagueUser, [&] {
                Check(::open((club_ + "/.videoklub-journal").c_str(), O_RDONLY) < 0, "opened");
            });
            Check(read.status == 0, "the group's member read the journal");
        });
        EXPECT_EQ(run.outcome.status, 0) << run.outcome.report << run.hint;
    }
}

// Root's own data files (0644 or 0600) in a folder of another user's: root works as itself
// there, as the borrowed identity would protect nothing, and no backup hands the folder's owner
// what the owner may not read. A link of the folder's owner at the name to a
// file the owner may not write is still reached only as the owner, and the refusal says so.
TEST_F(SafetyNetsTest, RootKeepsItsOwnIdentityOnlyWhereBorrowingProtectsNothing) {
    constexpr uid_t Nobody = 1005;
    for (const mode_t mode : {0600, 0644}) {
        SCOPED_TRACE(mode);
        const std::string name = mode == 0600 ? "nobodys-private" : "nobodys-readable";
        MakeFolder(name, Nobody, Nobody, 0755);
        const std::string folder = dir_.PathOf(name);
        MakeFile(name + "/Filmovi.dat", std::string(FilmFileSize, '\0'), 0, 0, mode);
        MakeFile(name + "/Clanovi.dat", "", 0, 0, mode);
        const ProgramRun run = RunTheProgram(Root, folder, dir_);
        EXPECT_EQ(run.outcome.status, 0) << run.outcome.report << run.hint;
        EXPECT_EQ(StatusOf(folder + "/Filmovi.dat").st_uid, 0U);
        EXPECT_EQ(StatusOf(folder + "/Filmovi.dat").st_mode & 0777, mode);
        // No backup hands the folder's owner bytes the owner may not read.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const struct stat status = StatusOf(entry.path());
            EXPECT_FALSE(S_ISREG(status.st_mode) && status.st_uid == Nobody && mode == 0600 &&
                         status.st_size > 0)
                << entry.path();
        }
    }
    const std::string folder = dir_.PathOf("nobodys-readable");

    MakeFile("colleagues", std::string(FilmFileSize, 'c'), Colleague, Colleague, 0600);
    Do(User{Nobody, Nobody, {}}, [&] {
        const std::string films = folder + "/Filmovi.dat";
        Check(::rename(films.c_str(), (folder + "/old").c_str()) == 0, "rename");
        Check(::symlink(dir_.PathOf("colleagues").c_str(), films.c_str()) == 0, "symlink");
    });
    FileWatch watch(dir_.PathOf("colleagues"), IN_OPEN | IN_ACCESS);
    const ProgramRun refused = RunTheProgram(Root, folder, dir_);
    EXPECT_EQ(refused.outcome.status, 5);
    EXPECT_EQ(refused.outcome.report, "Runtime error 005 at 0001:0010.");
    EXPECT_NE(refused.hint.find("cannot be opened for reading and writing by user 1005, whose "
                                "identity videoklub took there"),
              std::string::npos)
        << refused.hint;
    EXPECT_EQ(watch.Events(), "");
}

// A member of the group puts links of their own (which the rules refuse) at both data files'
// names, to root's private files and a journal beside them: root's export and check refuse
// with 5 and open none of them.
TEST_F(SafetyNetsTest, TheExportAndTheCheckOpenNothingThroughARefusedLink) {
    MakeFile("private/Filmovi.dat", std::string(FilmFileSize, 'S'), 0, 0, 0600);
    MakeFile("private/Clanovi.dat", "", 0, 0, 0600);
    MakeFile("private/.videoklub-journal", "VKJOURNL", 0, 0, 0600);
    Do(ColleagueUser, [&] {
        for (const char* name : {"/Filmovi.dat", "/Clanovi.dat"}) {
            const std::string path = club_ + name;
            Check(::unlink(path.c_str()) == 0, "unlink");
            Check(::symlink((dir_.PathOf("private") + name).c_str(), path.c_str()) == 0, "symlink");
        }
    });
    std::vector<std::unique_ptr<FileWatch>> watches;
    for (const char* name : {"Filmovi.dat", "Clanovi.dat", ".videoklub-journal"}) {
        watches.push_back(
            std::make_unique<FileWatch>(dir_.PathOf("private/") + name, IN_OPEN | IN_ACCESS));
    }
    const std::function<int(std::ostream&, std::ostream&)> readers[] = {
        [&](std::ostream& out, std::ostream& error) { return ExportFilms(club_, out, error); },
        [&](std::ostream& out, std::ostream& error) { return ExportMembers(club_, out, error); },
        [&](std::ostream& out, std::ostream& error) { return CheckClub(club_, out, error); },
    };
    for (const auto& reader : readers) {
        const test::ChildOutcome outcome = RunAs(Root, [&] {
            std::ostringstream out;
            std::ostringstream error;
            Check(reader(out, error) == 5, "refused with 5: " + out.str() + error.str());
        });
        EXPECT_EQ(outcome.status, 0) << outcome.report;
    }
    for (const auto& watch : watches) {
        EXPECT_EQ(watch->Events(), "");
    }
}

}  // namespace
}  // namespace videoklub
