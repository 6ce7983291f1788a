#include "storage/file_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "base/stops.h"
#include "storage/record_file.h"
#include "storage/storage_stops.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::TemporaryDirectory;

constexpr std::uint16_t FileId = 7;

// The report line of the stop a piece of code ends with; empty when it ends without one.
std::string ReportOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramStop& stop) {
        return stop.report;
    }
    return "";
}

// The number of a process that has ended.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(FileClaimTest, AClaimedFileIsRefusedToAnyOtherClaimUntilItsClaimGoes) {
    TemporaryDirectory dir;
    dir.WriteFile("data.dat", "records");
    ASSERT_EQ(::link(dir.PathOf("data.dat").c_str(), dir.PathOf("hard.dat").c_str()), 0);
    ASSERT_EQ(::symlink("data.dat", dir.PathOf("soft.dat").c_str()), 0);
    const std::string refused = "Runtime error 032 at 0007:0070.";
    {
        FileClaim first(FileId);
        first.Take(dir.PathOf("data.dat"));
        EXPECT_TRUE(first.Held());
        // A load opens and closes the file again; the claim must outlive that.
        RecordFile load(1, FileId);
        load.Bind(dir.PathOf("data.dat"));
        load.OpenForReading();
        load.Close();
        for (const char* name : {"data.dat", "hard.dat", "soft.dat"}) {
            SCOPED_TRACE(name);
            FileClaim second(FileId);
            EXPECT_EQ(ReportOf([&] { second.Take(dir.PathOf(name)); }), refused);
            EXPECT_FALSE(second.Held());
        }
    }
    FileClaim later(FileId);
    EXPECT_EQ(ReportOf([&] { later.Take(dir.PathOf("data.dat")); }), "");
    EXPECT_TRUE(later.Held());
    EXPECT_EQ(dir.ReadFile("data.dat"), "records");
}

TEST(FileClaimTest, WhatIsNoOrdinaryFileIsRefusedAndAMissingFileLeftToTheLoad) {
    TemporaryDirectory dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("fifo.dat").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("fifo.dat", dir.PathOf("to-fifo.dat").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.PathOf("to-device.dat").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.PathOf("folder.dat").c_str(), 0700), 0);
    for (const char* name : {"fifo.dat", "to-fifo.dat", "to-device.dat", "folder.dat"}) {
        SCOPED_TRACE(name);
        FileClaim claim(FileId);
        EXPECT_EQ(ReportOf([&] { claim.Take(dir.PathOf(name)); }),
                  "Runtime error 005 at 0007:0010.");
        EXPECT_FALSE(claim.Held());
        // The load refuses it the same way, without waiting on it.
        RecordFile load(1, FileId);
        load.Bind(dir.PathOf(name));
        EXPECT_EQ(ReportOf([&] { load.OpenForReading(); }), "Runtime error 005 at 0007:0010.");
    }
    FileClaim missing(FileId);
    EXPECT_EQ(ReportOf([&] { missing.Take(dir.PathOf("none.dat")); }), "");
    EXPECT_FALSE(missing.Held());
}

// The temporary files lie beside the file a link leads to, named after it. Once the file is
// locked no save of another program is under way there, so every one of ours is stale, whatever
// process number it carries (a live one's among them); files that only look alike, or that are
// not ours to remove (another user's, one with a second link, a link), stay.
TEST(FileClaimTest, TheClaimRemovesEveryTemporaryFileOfOursAndNothingElse) {
    TemporaryDirectory dir;
    ASSERT_EQ(::mkdir(dir.PathOf("store").c_str(), 0700), 0);
    dir.WriteFile("store/real.dat", "records");
    dir.WriteFile("outside.dat", "outside");
    ASSERT_EQ(::symlink("store/real.dat", dir.PathOf("link.dat").c_str()), 0);
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> stale = {
        ".real.dat." + ended + "-0.tmp", ".real.dat." + ended + "-12.tmp",
        ".real.dat." + std::to_string(::getpid()) + "-0.tmp", ".real.dat." + running + "-0.tmp",
        ".real.dat." + running + "-0123456789abcdef.tmp"};
    const std::vector<std::string> kept = {
        ".link.dat." + ended + "-0.tmp",  ".real.dat." + ended + "-0.tmp.x",
        ".real.dat." + ended + ".tmp",    ".real.dat.-" + ended + "-0.tmp",
        "real.dat." + ended + "-0.tmp",   ".REAL.DAT." + ended + "-0.tmp",
        ".real.dat." + ended + "-0x.tmp", ".real.dat." + ended + "-0ABC.tmp",
        ".real.dat." + ended + "-1.tmp/"};  // a directory of that name
    for (const std::string& name : stale) {
        dir.WriteFile("store/" + name, "partial");
    }
    for (const std::string& name : kept) {
        if (name.back() == '/') {
            ASSERT_EQ(::mkdir(dir.PathOf("store/" + name).c_str(), 0700), 0);
        } else {
            dir.WriteFile("store/" + name, "other");
        }
    }
    // Named as ours, but not ours to remove.
    const std::string link = ".real.dat." + ended + "-3.tmp";
    const std::string hardLinked = ".real.dat." + ended + "-4.tmp";
    const std::string anothers = ".real.dat." + ended + "-5.tmp";
    ASSERT_EQ(::symlink("../outside.dat", dir.PathOf("store/" + link).c_str()), 0);
    ASSERT_EQ(::link(dir.PathOf("outside.dat").c_str(), dir.PathOf("store/" + hardLinked).c_str()),
              0);
    std::vector<std::string> expected = {"real.dat", link, hardLinked};
    if (::geteuid() == 0) {
        dir.WriteFile("store/" + anothers, "another user's");
        ASSERT_EQ(::chown(dir.PathOf("store/" + anothers).c_str(), 1003, 1003), 0);
        expected.push_back(anothers);
    }
    dir.WriteFile(".link.dat." + ended + "-0.tmp", "beside the link");

    FileClaim claim(FileId);
    claim.Take(dir.PathOf("link.dat"));
    ASSERT_TRUE(claim.Held());
    ASSERT_TRUE(claim.Locked());

    for (std::string name : kept) {
        if (name.back() == '/') {
            name.pop_back();
        }
        expected.push_back(name);
    }
    // The lock file, for as long as the claim holds the file.
    expected.push_back(".real.dat.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TemporaryDirectory::EntriesOf(dir.PathOf("store")), expected);
    EXPECT_EQ(dir.ReadFile(".link.dat." + ended + "-0.tmp"), "beside the link");
    EXPECT_EQ(dir.ReadFile("outside.dat"), "outside");
}

// The lock file goes with the claim; one a killed program left behind is taken over.
TEST(FileClaimTest, TheLockFileGoesWithTheClaimAndALeftOneIsTakenOver) {
    TemporaryDirectory dir;
    dir.WriteFile("data.dat", "records");
    {
        FileClaim claim(FileId);
        claim.Take(dir.PathOf("data.dat"));
        ASSERT_TRUE(claim.Locked());
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{".data.dat.lock", "data.dat"}));
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
    dir.WriteFile(".data.dat.lock", "");
    {
        FileClaim claim(FileId);
        EXPECT_EQ(ReportOf([&] { claim.Take(dir.PathOf("data.dat")); }), "");
        EXPECT_TRUE(claim.Locked());
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

// The files of the program's own beside a claimed file (a journal, a copy) are made like the
// data file, never through a name someone put there first, and opened only when they are
// ordinary files of ours with one link.
TEST(FileClaimTest, FilesOfOurOwnBesideTheClaimedFileAreMadeLikeItAndOpenedOnlyWhenOurs) {
    TemporaryDirectory dir;
    dir.WriteFile("data.dat", "records");
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 1001 : ::geteuid();
    const gid_t group = root ? 2000 : ::getegid();
    ASSERT_EQ(::chown(dir.PathOf("data.dat").c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(dir.PathOf("data.dat").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("data.dat", dir.PathOf(".link").c_str()), 0);
    ASSERT_EQ(::link(dir.PathOf("data.dat").c_str(), dir.PathOf(".hard").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.PathOf(".fifo").c_str(), 0600), 0);
    FileClaim claim(FileId);
    claim.Take(dir.PathOf("data.dat"));
    ASSERT_TRUE(claim.Held());
    const Folder& folder = claim.DataFolder();

    const int made = folder.CreateOwnFile(".journal");
    ASSERT_GE(made, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(made, &status), 0);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    ::close(made);
    for (const char* taken : {".journal", ".link", ".hard", ".fifo"}) {
        SCOPED_TRACE(taken);
        errno = 0;
        EXPECT_EQ(folder.CreateOwnFile(taken), -1);
        EXPECT_EQ(errno, EEXIST);
    }
    const int opened = folder.OpenOwnFile(".journal", O_RDWR);
    EXPECT_GE(opened, 0);
    ::close(opened);
    for (const char* refused : {".link", ".hard", ".fifo"}) {
        SCOPED_TRACE(refused);
        errno = 0;
        EXPECT_EQ(folder.OpenOwnFile(refused, O_RDWR), -1);
        EXPECT_EQ(errno, EACCES);
    }
    if (root) {
        dir.WriteFile(".anothers", "");
        ASSERT_EQ(::chown(dir.PathOf(".anothers").c_str(), 1003, 1003), 0);
        EXPECT_EQ(folder.OpenOwnFile(".anothers", O_RDWR), -1);
        ASSERT_EQ(::unlink(dir.PathOf(".anothers").c_str()), 0);
    }
    EXPECT_EQ(folder.Rename(".journal", ".journal.old"), 0);
    EXPECT_EQ(folder.Sync(), 0);
    EXPECT_EQ(folder.Remove(".journal.old"), 0);
    EXPECT_EQ(folder.Remove(".journal.old"), ENOENT);
    EXPECT_EQ(dir.ReadFile("data.dat"), "records");
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{".data.dat.lock", ".fifo", ".hard", ".link", "data.dat"}));
}

// A save of a claimed file that was deleted while the program ran writes it anew where it was,
// as it was (its permission bits), and goes on with it; the old file's bytes are still there
// for whatever keeps the old file. A name that now leads to another file, or to no file in
// another place (a link removed, a folder renamed), is refused with 5, the cause named, and
// nothing is written anywhere.
TEST(FileClaimTest, AClaimedFileDeletedMeanwhileIsSavedAnewAndOneReplacedIsRefused) {
    struct Case {
        const char* what;
        // The data folder's layout: "" the file itself in it, else a link there to store/.
        bool throughLink;
        std::function<void(const TemporaryDirectory&)> change;
        StorageCause refusal;  // None for a save that writes the file anew
    };
    const auto replace = [](const TemporaryDirectory& dir) {
        dir.WriteFile("other", "another file");
        ::rename(dir.PathOf("other").c_str(), dir.PathOf("club/data.dat").c_str());
    };
    const Case cases[] = {
        {"the file deleted", false,
         [](const TemporaryDirectory& dir) { ::unlink(dir.PathOf("club/data.dat").c_str()); },
         StorageCause::None},
        {"the file a link leads to deleted", true,
         [](const TemporaryDirectory& dir) { ::unlink(dir.PathOf("store/real.dat").c_str()); },
         StorageCause::None},
        {"another file put in its place", false, replace, StorageCause::LeadsElsewhere},
        {"the link removed", true,
         [](const TemporaryDirectory& dir) { ::unlink(dir.PathOf("club/data.dat").c_str()); },
         StorageCause::LeadsNowhere},
        {"the folder renamed", false,
         [](const TemporaryDirectory& dir) {
             ::rename(dir.PathOf("club").c_str(), dir.PathOf("club.old").c_str());
         },
         StorageCause::LeadsNowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory dir;
        ASSERT_EQ(::mkdir(dir.PathOf("club").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.PathOf("store").c_str(), 0700), 0);
        const std::string real = c.throughLink ? "store/real.dat" : "club/data.dat";
        dir.WriteFile(real, "old records");
        ASSERT_EQ(::chmod(dir.PathOf(real).c_str(), 0640), 0);
        if (c.throughLink) {
            ASSERT_EQ(::symlink("../store/real.dat", dir.PathOf("club/data.dat").c_str()), 0);
        }
        const std::string name = dir.PathOf("club/data.dat");
        FileClaim claim(FileId);
        claim.Take(name);
        ASSERT_TRUE(claim.Held());
        RecordFile file(1, FileId);
        file.Bind(name, &claim);
        file.OpenForReading();
        file.Close();
        c.change(dir);
        const auto others = [&] {
            std::vector<std::string> all = TemporaryDirectory::EntriesOf(dir.PathOf("store"));
            for (const char* folder : {"club", "club.old"}) {
                if (::access(dir.PathOf(folder).c_str(), F_OK) == 0) {
                    for (const std::string& entry :
                         TemporaryDirectory::EntriesOf(dir.PathOf(folder))) {
                        all.push_back(std::string(folder) + "/" + entry);
                    }
                }
            }
            return all;
        };
        const std::vector<std::string> before = others();
        std::string keptOld;
        const auto save = [&](const std::string& records) {
            file.Bind(name, &claim);
            file.Create(records.size(), [&](const OldFile& old, bool) {
                std::string bytes(old.loadedSize, '\0');
                const int fd =
                    ::open(("/proc/self/fd/" + std::to_string(old.fd)).c_str(), O_RDONLY);
                EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0),
                          static_cast<ssize_t>(bytes.size()));
                ::close(fd);
                keptOld = bytes;
                return std::nullopt;
            });
            for (const char record : records) {
                file.Write(std::span(reinterpret_cast<const std::uint8_t*>(&record), 1));
            }
            file.Close();
        };
        if (c.refusal != StorageCause::None) {
            try {
                save("new");
                ADD_FAILURE() << "no stop";
            } catch (const ProgramStop& stop) {
                EXPECT_EQ(stop.report, "Runtime error 005 at 0007:0020.");
                EXPECT_EQ(CauseOf(stop.file), c.refusal);
            }
            EXPECT_EQ(others(), before) << "something was written";
            continue;
        }
        save("new records");
        EXPECT_EQ(keptOld, "old records");
        EXPECT_EQ(dir.ReadFile(real), "new records");
        struct stat made {};
        ASSERT_EQ(::stat(dir.PathOf(real).c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, 0640u);
        // The claim goes on with the file made anew: the next save replaces that one.
        save("again");
        EXPECT_EQ(keptOld, "new records");
        EXPECT_EQ(dir.ReadFile(real), "again");
        EXPECT_TRUE(claim.NameLeadsHere(name));
    }
}

}  // namespace
}  // namespace videoklub

namespace videoklub {
namespace {

// The lock file's bits: who may write the data file may open its lock; a mere reader may not.
TEST(LockFileModeTest, OnlyThoseWhoMayWriteTheDataFileMayOpenItsLock) {
    const struct {
        mode_t data;
        mode_t lock;
    } modes[] = {
        {0644, 0600}, {0664, 0660}, {0666, 0666}, {0640, 0600}, {0660, 0660},
        {0600, 0600}, {0444, 0600}, {0000, 0600}, {0622, 0622}, {04755, 0600},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(std::to_string(m.data));
        EXPECT_EQ(LockFileMode(m.data), m.lock);
    }
}

}  // namespace
}  // namespace videoklub
