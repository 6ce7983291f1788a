/*
 * Exercises a file of fixed-size records against real files in temporary directories. A handle is
 * bound to a name, opened for reading or created for a save, and closed; the save appears under
 * its name at the close, so the tests look at the directory afterwards for contents, permission
 * bits and leftover names. Refused steps throw a stop, which is caught and compared by number and
 * code location. Steps that need a lowered resource limit or another user run in a child process,
 * whose exit status and report carry the result back. The last test covers the lookup of file
 * names regardless of case.
 */
#include "storage/record_file.h"
#include "storage/data_file_names.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/stops.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::RunInChild;
using test::TemporaryDirectory;

// The file size limit further down is derived from this: 8 + 4 = 12 bytes, one whole record and
// half of the next.
constexpr std::size_t RecordSize = 8;
// Shows up as the 0007 before the colon in the expected reports, which spell it out, so a change
// here means changing those strings too.
constexpr std::uint16_t FileId = 7;

std::vector<std::uint8_t> Record(char fill) {
    return std::vector<std::uint8_t>(RecordSize, fill);
}

// As text, a record can be compared directly with what ReadFile returns, and a failed comparison
// prints readable characters.
std::string Bytes(const std::vector<std::uint8_t>& record) {
    return std::string(record.begin(), record.end());
}

// The stop a piece of code ends with; a stop is expected.
ProgramStop StopOf(const std::function<void()>& body) {
    // Only a ProgramStop is caught; another exception passes through and fails the test under its
    // own message.
    try {
        body();
    } catch (const ProgramStop& stop) {
        return stop;
    }
    // ASSERT and FAIL need a function returning void, so the failure is recorded without leaving
    // and an empty stop goes back for the caller to compare.
    ADD_FAILURE() << "no stop";
    return {};
}

bool IsRoot() {
    return ::geteuid() == 0;
}

// Several system errors share one number: EACCES, EPERM and EISDIR all become 5, and EFBIG, ENOSPC
// and EDQUOT all become 101. The mapping therefore cannot be turned round to recover the cause.
TEST(RecordFileTest, SystemErrorsMapToTheStopsNumbers) {
    struct Case {
        int systemError;
        int number;
    };
    const Case cases[] = {
        {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},      {ENFILE, 4},   {EACCES, 5},
        {EPERM, 5},   {EISDIR, 5},  {EFBIG, 101},     {ENOSPC, 101}, {EDQUOT, 101},
        {EBADF, 103}, {EROFS, 150}, {ENOMEDIUM, 152}, {EIO, 162},    {EHWPOISON, 162},
    };
    for (const Case& c : cases) {
        // Names the errno value in a failure message, since the expectation alone would show only
        // the two mapped numbers.
        SCOPED_TRACE(c.systemError);
        EXPECT_EQ(IoErrorNumber(c.systemError), c.number);
    }
}

TEST(RecordFileTest, RecordsWrittenComeBackInOrderAndEndTestFollowsThePosition) {
    TemporaryDirectory dir;
    RecordFile file(RecordSize, FileId);
    file.Bind(dir.PathOf("data.dat"));
    file.Create();
    file.Write(Record('a'));
    file.Write(Record('b'));
    file.Close();
    EXPECT_EQ(dir.ReadFile("data.dat"),
              std::string(RecordSize, 'a') + std::string(RecordSize, 'b'));
    // No second name may remain, so whatever the save used on its way is gone after the close.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});

    // The name given to Bind outlasts Close, so the same object can go from saving to reading
    // without being bound again.
    file.OpenForReading();
    std::vector<std::uint8_t> record(RecordSize);
    // The file holds 16 bytes. The end test is false at positions 0 and 8 and true at 16, so it
    // turns true right after the last record, without a failed read first.
    EXPECT_FALSE(file.AtEnd());
    file.Read(record);
    EXPECT_EQ(Bytes(record), std::string(RecordSize, 'a'));
    EXPECT_FALSE(file.AtEnd());
    file.Read(record);
    EXPECT_EQ(Bytes(record), std::string(RecordSize, 'b'));
    EXPECT_TRUE(file.AtEnd());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

// A handle for reading only reads a file whose bits let no one write it, tells whether the
// user could write it all the same, and refuses to save with 5 before the file is touched.
TEST(RecordFileTest, AHandleForReadingOnlyReadsAndNeverSaves) {
    TemporaryDirectory dir;
    dir.WriteFile("data.dat", std::string(RecordSize, 'a'));
    ASSERT_EQ(::chmod(dir.PathOf("data.dat").c_str(), 0444), 0);
    // Runs in a child process, where a failed EXPECT would not reach the parent. A wrong result
    // therefore leaves through _exit with a status of its own, which the comparisons of the
    // outcome then reject.
    const auto readAndSave = [&] {
        RecordFile file(RecordSize, FileId, FileAccess::ReadOnly);
        file.Bind(dir.PathOf("data.dat"));
        file.OpenForReading();
        std::vector<std::uint8_t> record(RecordSize);
        file.Read(record);
        if (Bytes(record) != std::string(RecordSize, 'a') || !file.AtEnd()) {
            ::_exit(test::ChildOtherEnd);
        }
        file.Close();
        // The super-user may write any file; anyone else not one of bits 0444.
        if (file.WriteRefusal() != (::geteuid() == 0 ? 0 : AccessDeniedError)) {
            ::_exit(test::ChildOtherEnd);
        }
        // The one step expected to stop: its location 0020 in the report shows that opening and
        // reading went through before it.
        file.Create();
    };
    // As the one who runs the tests, and as an ordinary user where the tests run as root.
    const test::ChildOutcome asRunner = RunInChild(readAndSave);
    EXPECT_EQ(asRunner.status, AccessDeniedError);
    EXPECT_EQ(asRunner.report, "Runtime error 005 at 0007:0020.");
    if (::geteuid() == 0) {
        // The ordinary user needs search permission on the folder to reach the file in it at all;
        // without it the open would fail and the report would name 0010.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const test::ChildOutcome asUser = test::RunAsOrdinaryUser(readAndSave);
        EXPECT_EQ(asUser.status, AccessDeniedError);
        EXPECT_EQ(asUser.report, "Runtime error 005 at 0007:0020.");
    }
    EXPECT_EQ(dir.ReadFile("data.dat"), std::string(RecordSize, 'a'));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

TEST(RecordFileTest, ANewFileTakesTheUmaskAndAReplacedFileKeepsItsPermissionBits) {
    TemporaryDirectory dir;
    RecordFile file(RecordSize, FileId);
    // A fixed mask makes the expected mode independent of the runner's settings: 0666 without 022
    // is 0644. It belongs to the whole process, so it is put back after the file is made.
    const mode_t mask = ::umask(022);
    file.Bind(dir.PathOf("new.dat"));
    file.Create();
    file.Close();
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(dir.PathOf("new.dat").c_str(), &status), 0);
    // The mask 07777 drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    dir.WriteFile("old.dat", "previous");
    // 0640 differs from the 0644 that a new file gets under mask 022, so bits carried over can be
    // told from bits made anew.
    ASSERT_EQ(::chmod(dir.PathOf("old.dat").c_str(), 0640), 0);
    file.Bind(dir.PathOf("old.dat"));
    file.Create();
    file.Write(Record('x'));
    file.Close();
    ASSERT_EQ(::stat(dir.PathOf("old.dat").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.ReadFile("old.dat"), std::string(RecordSize, 'x'));
}

TEST(RecordFileTest, ASaveThroughASymbolicLinkReplacesTheFileItPointsTo) {
    TemporaryDirectory dir;
    ASSERT_EQ(::mkdir(dir.PathOf("store").c_str(), 0700), 0);
    dir.WriteFile("store/real.dat", "previous");
    // A relative target is resolved from the folder holding the link, not from the working
    // directory, so the save has to follow it the same way.
    ASSERT_EQ(::symlink("store/real.dat", dir.PathOf("link.dat").c_str()), 0);

    RecordFile file(RecordSize, FileId);
    file.Bind(dir.PathOf("link.dat"));
    file.Create();
    file.Write(Record('n'));
    file.Close();

    struct stat status {};
    // lstat describes the link itself; stat would follow it and could not show whether the save
    // had replaced the link by a plain file.
    ASSERT_EQ(::lstat(dir.PathOf("link.dat").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(dir.ReadFile("store/real.dat"), std::string(RecordSize, 'n'));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.dat", "store"}));
}

// Every refused step ends the program with its number and a code location naming the step.
TEST(RecordFileTest, FailedStepsStopWithTheirNumberAndLocation) {
    TemporaryDirectory dir;
    // Three bytes, less than one record of eight, so the first read comes up short.
    dir.WriteFile("short.dat", "abc");
    // An ordinary file used as if it were a folder, which makes the system answer ENOTDIR, number
    // 3.
    dir.WriteFile("plain", "x");
    ASSERT_EQ(::mkdir(dir.PathOf("folder.dat").c_str(), 0700), 0);

    struct Case {
        const char* what;
        std::function<void(RecordFile&)> steps;
        int status;
        // The part behind the colon tells the step: 0010 opening, 0020 creating, 0030 the end
        // test, 0040 reading, 0050 writing and 0060 closing.
        const char* report;
    };
    const Case cases[] = {
        {"open a missing file",
         [&](RecordFile& f) {
             f.Bind(dir.PathOf("none.dat"));
             f.OpenForReading();
         },
         2, "Runtime error 002 at 0007:0010."},
        {"open below a plain file",
         [&](RecordFile& f) {
             f.Bind(dir.PathOf("plain/x.dat"));
             f.OpenForReading();
         },
         3, "Runtime error 003 at 0007:0010."},
        {"open a directory",
         [&](RecordFile& f) {
             f.Bind(dir.PathOf("folder.dat"));
             f.OpenForReading();
         },
         5, "Runtime error 005 at 0007:0010."},
        {"create in a missing directory",
         [&](RecordFile& f) {
             f.Bind(dir.PathOf("missing/x.dat"));
             f.Create();
         },
         2, "Runtime error 002 at 0007:0020."},
        {"create over a directory",
         [&](RecordFile& f) {
             f.Bind(dir.PathOf("folder.dat"));
             f.Create();
         },
         5, "Runtime error 005 at 0007:0020."},
        {"read a cut record",
         [&](RecordFile& f) {
             // A partly filled record counts as reading past the end: both stop with 100 at the
             // same location.
             std::vector<std::uint8_t> record(RecordSize);
             f.Bind(dir.PathOf("short.dat"));
             f.OpenForReading();
             f.Read(record);
         },
         100, "Runtime error 100 at 0007:0040."},
        {"read past the end",
         [&](RecordFile& f) {
             std::vector<std::uint8_t> record(RecordSize);
             f.Bind(dir.PathOf("empty.dat"));
             // Created and closed without a write, this leaves a file of no bytes. It stays in the
             // directory and is listed by the check after the loop.
             f.Create();
             f.Close();
             f.OpenForReading();
             f.Read(record);
         },
         100, "Runtime error 100 at 0007:0040."},
        {"read unopened",
         [](RecordFile& f) {
             // Neither bound nor opened: the step stops with 103, the number EBADF maps to as
             // well.
             std::vector<std::uint8_t> record(RecordSize);
             f.Read(record);
         },
         103, "Runtime error 103 at 0007:0040."},
        {"write unopened", [](RecordFile& f) { f.Write(Record('w')); }, 103,
         "Runtime error 103 at 0007:0050."},
        {"end test unopened", [](RecordFile& f) { f.AtEnd(); }, 103,
         "Runtime error 103 at 0007:0030."},
        {"close twice",
         [&](RecordFile& f) {
             f.Bind(dir.PathOf("short.dat"));
             f.OpenForReading();
             // The first close succeeds and ends the open state, so only the second one is
             // refused.
             f.Close();
             f.Close();
         },
         103, "Runtime error 103 at 0007:0060."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so an open file or a bound name cannot carry over into the
        // next one.
        RecordFile file(RecordSize, FileId);
        const ProgramStop stop = StopOf([&] { c.steps(file); });
        EXPECT_EQ(stop.report, c.report);
        EXPECT_EQ(stop.status, c.status);
        EXPECT_FALSE(stop.showScreen);
        // This holds even for the cut record, where the open had succeeded: the stop in the read
        // leaves the file closed.
        EXPECT_FALSE(file.IsOpen());
    }
    // Opening for reading never creates the file.
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"empty.dat", "folder.dat", "plain", "short.dat"}));
}

TEST(RecordFileTest, TooManyOpenFilesStopsWith4) {
    TemporaryDirectory dir;
    dir.WriteFile("data.dat", "");
    // The lowered limit stays with the child; in the test process it would hinder the tests that
    // follow.
    const test::ChildOutcome outcome = RunInChild([&] {
        // The lowest free descriptor becomes the limit, so the next open is refused.
        const int probe = ::dup(0);
        ::close(probe);
        // The limit is one more than the highest descriptor allowed. With 0 to 2 in use the probe
        // gets 3, and a limit of 3 leaves 0 to 2 valid, so the next open fails with EMFILE.
        const rlimit limit{static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        RecordFile file(RecordSize, FileId);
        file.Bind(dir.PathOf("data.dat"));
        file.OpenForReading();
    });
    EXPECT_EQ(outcome.status, 4);
    EXPECT_EQ(outcome.report, "Runtime error 004 at 0007:0010.");
}

// A write cut short by a file size limit ends the program with 101; the previous file is
// still there byte for byte and the temporary file is gone.
TEST(RecordFileTest, AnIncompleteWriteLeavesThePreviousFileIntact) {
    TemporaryDirectory dir;
    // At 45 bytes it is longer than the limit of 12 set below, so truncating or partly overwriting
    // the file would show.
    const std::string previous = "the previous contents, longer than one record";
    dir.WriteFile("data.dat", previous);
    const test::ChildOutcome outcome = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 12 bytes: the first record fits and the second can get only four of its
        // eight. With SIGXFSZ ignored, the write fails with EFBIG instead of the signal ending the
        // process.
        const rlimit limit{RecordSize + RecordSize / 2, RecordSize + RecordSize / 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        RecordFile file(RecordSize, FileId);
        file.Bind(dir.PathOf("data.dat"));
        file.Create();
        file.Write(Record('1'));
        file.Write(Record('2'));
        file.Close();
    });
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(outcome.report, "Runtime error 101 at 0007:0050.");
    EXPECT_EQ(dir.ReadFile("data.dat"), previous);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

TEST(RecordFileTest, AnAbandonedSaveLeavesThePreviousFileIntact) {
    TemporaryDirectory dir;
    dir.WriteFile("data.dat", "previous");
    {
        // The destructor has to discard the unfinished save: only Close may put the new contents
        // in place of the old.
        RecordFile file(RecordSize, FileId);
        file.Bind(dir.PathOf("data.dat"));
        file.Create();
        file.Write(Record('x'));
        // Goes out of scope unclosed, as when a stop unwinds through a save.
    }
    EXPECT_EQ(dir.ReadFile("data.dat"), "previous");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

// The permission checks do not bind the super-user: run as root, the steps drop to an ordinary
// user (a number only) in a child process, in a folder of that user's own.
TEST(RecordFileTest, AProtectedFileOrAFolderThatTakesNoNewFileRefusesTheSave) {
    constexpr uid_t OrdinaryUser = 1002;
    TemporaryDirectory dir;
    dir.WriteFile("locked.dat", "locked");
    ASSERT_EQ(::chmod(dir.PathOf("locked.dat").c_str(), 0444), 0);
    // As their owner, the user is judged by the owner bits set here, 0444 on the file and later
    // 0500 on the folder.
    if (IsRoot()) {
        ASSERT_EQ(::chown(dir.Path().c_str(), OrdinaryUser, OrdinaryUser), 0);
        ASSERT_EQ(::chown(dir.PathOf("locked.dat").c_str(), OrdinaryUser, OrdinaryUser), 0);
    }
    const auto asOrdinaryUser = [&](const char* name,
                                    const std::function<void(RecordFile&)>& step) {
        return RunInChild([&] {
            // The user id goes last, because once it is dropped the process may no longer change
            // its groups. A refused change ends the child, since the steps would otherwise run as
            // root and pass.
            if (IsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(OrdinaryUser) != 0 ||
                             ::setuid(OrdinaryUser) != 0)) {
                ::_exit(test::ChildOtherEnd);
            }
            RecordFile file(RecordSize, FileId);
            file.Bind(dir.PathOf(name));
            step(file);
        });
    };
    // The file is opened in read-write mode, so a write-protected one is refused at the start.
    EXPECT_EQ(asOrdinaryUser("locked.dat", [](RecordFile& f) { f.OpenForReading(); }).report,
              "Runtime error 005 at 0007:0010.");
    EXPECT_EQ(asOrdinaryUser("locked.dat", [](RecordFile& f) { f.Create(); }).report,
              "Runtime error 005 at 0007:0020.");
    // A folder that takes no new file cannot have a missing file made in it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    // Mode 0500 allows listing and searching the folder but not adding a name to it.
    EXPECT_EQ(asOrdinaryUser("new.dat", [](RecordFile& f) { f.Create(); }).report,
              "Runtime error 005 at 0007:0020.");
    // Write permission on the folder is needed again before its entries can be removed.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
    EXPECT_EQ(dir.ReadFile("locked.dat"), "locked");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"locked.dat"});
}

TEST(RecordFileTest, NamesAreFoundWhateverTheirCase) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        const char* found;
    };
    // Names that are merely longer or shorter, such as filmovi.dat.bak and filmovi.da, do not
    // count as matches.
    const Case cases[] = {
        {"exact name", {"Filmovi.dat"}, "Filmovi.dat"},
        {"exact name wins", {"FILMOVI.DAT", "Filmovi.dat"}, "Filmovi.dat"},
        {"other case", {"FILMOVI.DAT"}, "FILMOVI.DAT"},
        {"other case among others",
         {"filmovi.dat.bak", "filmovi.da", "fILMOVI.dat"},
         "fILMOVI.dat"},
        {"two in other cases: none guessed", {"FILMOVI.DAT", "filmovi.dat"}, "Filmovi.dat"},
        {"none", {"Clanovi.dat"}, "Filmovi.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, because files left from an earlier one would be found as well.
        // Two cases need a file system that keeps names differing only in case apart.
        TemporaryDirectory dir;
        for (const std::string& name : c.files) {
            dir.WriteFile(name, "");
        }
        // With no match, or with two equally good ones, the name comes back as it was asked for,
        // so the caller gets a usable path either way.
        EXPECT_EQ(FindNameIgnoringCase(dir.PathOf("Filmovi.dat")), dir.PathOf(c.found));
    }
}

}  // namespace
}  // namespace videoklub
