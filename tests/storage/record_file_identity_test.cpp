// A save keeps what the data file is: its links, its owner, group and permission bits, and a
// file that is not an ordinary one; where a new file cannot take the old one's place, the old
// one is written in place.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/stops.h"
#include "storage/record_file.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::RunInChild;
using test::TemporaryDirectory;

constexpr std::size_t RecordSize = 8;
constexpr std::uint16_t FileId = 7;

// Saves the records, each a record filled with its character, to the file of that name.
void Save(const std::string& name, const std::string& fills, std::size_t recordSize = RecordSize) {
    RecordFile file(recordSize, FileId);
    file.Bind(name);
    file.Create(fills.size() * recordSize);
    for (const char fill : fills) {
        const std::vector<std::uint8_t> record(recordSize, static_cast<std::uint8_t>(fill));
        file.Write(record);
    }
    file.Close();
}

std::string Saved(const std::string& fills, std::size_t recordSize = RecordSize) {
    std::string bytes;
    for (const char fill : fills) {
        bytes += std::string(recordSize, fill);
    }
    return bytes;
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// The report line of the stop a piece of code ends with; empty when it ends without one.
std::string ReportOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramStop& stop) {
        return stop.report;
    }
    return "";
}

bool IsRoot() {
    return ::geteuid() == 0;
}

TEST(RecordFileIdentityTest, AFileWithOtherHardLinksIsWrittenInPlace) {
    TemporaryDirectory dir;
    dir.WriteFile("data.dat", "the previous contents, longer than the new ones");
    ASSERT_EQ(::link(dir.PathOf("data.dat").c_str(), dir.PathOf("other.dat").c_str()), 0);
    const ino_t inode = StatusOf(dir.PathOf("data.dat")).st_ino;

    Save(dir.PathOf("data.dat"), "ab");

    EXPECT_EQ(StatusOf(dir.PathOf("data.dat")).st_ino, inode);
    EXPECT_EQ(StatusOf(dir.PathOf("other.dat")).st_ino, inode);
    EXPECT_EQ(dir.ReadFile("other.dat"), Saved("ab"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"data.dat", "other.dat"}));
}

// The target was removed while the program ran: the save creates it again through the link.
TEST(RecordFileIdentityTest, ALinkWhoseTargetIsGoneStaysALinkAndTheTargetIsCreated) {
    TemporaryDirectory dir;
    ASSERT_EQ(::mkdir(dir.PathOf("store").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("store/real.dat", dir.PathOf("link.dat").c_str()), 0);
    ASSERT_EQ(::symlink("link.dat", dir.PathOf("link-to-link.dat").c_str()), 0);

    Save(dir.PathOf("link-to-link.dat"), "n");

    EXPECT_TRUE(S_ISLNK(StatusOf(dir.PathOf("link.dat")).st_mode));
    EXPECT_TRUE(S_ISLNK(StatusOf(dir.PathOf("link-to-link.dat")).st_mode));
    EXPECT_EQ(dir.ReadFile("store/real.dat"), Saved("n"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link-to-link.dat", "link.dat", "store"}));
}

TEST(RecordFileIdentityTest, AFifoOrADeviceIsNeverReplacedByAFile) {
    TemporaryDirectory dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("fifo.dat").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("fifo.dat", dir.PathOf("to-fifo.dat").c_str()), 0);
    std::vector<std::string> names = {"fifo.dat", "to-fifo.dat"};
    // A device of the test's own (a copy of /dev/null), where the system lets one be made.
    if (::mknod(dir.PathOf("device.dat").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
        ASSERT_EQ(::symlink("device.dat", dir.PathOf("to-device.dat").c_str()), 0);
        names.insert(names.end(), {"device.dat", "to-device.dat"});
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReportOf([&] { Save(dir.PathOf(name), "x"); }),
                  "Runtime error 005 at 0007:0020.");
    }
    EXPECT_TRUE(S_ISFIFO(StatusOf(dir.PathOf("fifo.dat")).st_mode));
    if (names.size() > 2) {
        EXPECT_TRUE(S_ISCHR(StatusOf(dir.PathOf("device.dat")).st_mode));
    }
    EXPECT_EQ(dir.Entries().size(), names.size());
}

// Who saves and whose file it is. The users and groups are numbers only; the test drops to
// them in a child process, so it needs the super-user to start with.
struct OwnerCase {
    const char* what;
    uid_t folderOwner;
    gid_t folderGroup;
    mode_t folderMode;
    uid_t fileOwner;
    gid_t fileGroup;
    mode_t fileMode;
    uid_t saver;
    gid_t saverGroup;
    std::vector<gid_t> saverGroups;
    // Whether the file can only be kept by writing it in place.
    bool inPlace;
};

constexpr uid_t Owner = 1001;
constexpr uid_t Colleague = 1002;
constexpr gid_t Club = 2000;

TEST(RecordFileIdentityTest, TheFileKeepsItsOwnerGroupAndBitsWhoeverSavesIt) {
    if (!IsRoot()) {
        GTEST_SKIP() << "the test takes other users' parts, which needs the super-user";
    }
    const OwnerCase cases[] = {
        {"a member of the group saves the owner's file",
         Owner,
         Club,
         0770,
         Owner,
         Club,
         0660,
         Colleague,
         Colleague,
         {Club},
         true},
        {"the owner saves a file of a group it belongs to",
         Owner,
         Club,
         0770,
         Owner,
         Club,
         0640,
         Owner,
         Owner,
         {Club},
         false},
        {"the owner saves a file of a group it left",
         Owner,
         Club,
         0770,
         Owner,
         Club,
         0640,
         Owner,
         Owner,
         {},
         true},
        {"the super-user saves a user's file",
         Owner,
         Club,
         0770,
         Owner,
         Club,
         0640,
         0,
         0,
         {},
         false},
        {"a folder that takes no new file, the file writable",
         0,
         0,
         0755,
         Colleague,
         Colleague,
         0644,
         Colleague,
         Colleague,
         {},
         true},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory dir;
        const std::string data = dir.PathOf("data.dat");
        dir.WriteFile("data.dat", "previous");
        ASSERT_EQ(::chown(data.c_str(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(data.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chown(dir.Path().c_str(), c.folderOwner, c.folderGroup), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), c.folderMode), 0);
        const ino_t inode = StatusOf(data).st_ino;

        const test::ChildOutcome outcome = RunInChild([&] {
            if (c.saver != 0 && (::setgroups(c.saverGroups.size(), c.saverGroups.data()) != 0 ||
                                 ::setgid(c.saverGroup) != 0 || ::setuid(c.saver) != 0)) {
                ::_exit(test::ChildOtherEnd);
            }
            Save(data, "ab");
        });

        ASSERT_EQ(outcome.status, 0) << outcome.report;
        const struct stat status = StatusOf(data);
        EXPECT_EQ(status.st_uid, c.fileOwner);
        EXPECT_EQ(status.st_gid, c.fileGroup);
        EXPECT_EQ(status.st_mode & 07777, c.fileMode);
        EXPECT_EQ(status.st_ino == inode, c.inPlace);
        EXPECT_EQ(dir.ReadFile("data.dat"), Saved("ab"));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
    }
}

// A small file system of its own, mounted in a mount namespace of the test process's own, so
// that it goes with the process whatever happens.
class SmallDisk {
  public:
    explicit SmallDisk(const std::string& where) : where_(where) {
        mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::string where_;
    bool mounted_ = false;
};

TEST(RecordFileIdentityTest, ADiskWithoutRoomForASecondCopyHasTheFileWrittenInPlace) {
    TemporaryDirectory dir;
    SmallDisk disk(dir.Path());
    if (!disk.Mounted()) {
        GTEST_SKIP() << "the system lets no file system be mounted here";
    }
    // Ten records of 4 KiB on a disk of 64 KiB: a second copy does not fit beside the first.
    constexpr std::size_t PageRecord = 4096;
    const std::string data = dir.PathOf("data.dat");
    Save(data, "oooooooooo", PageRecord);
    const ino_t inode = StatusOf(data).st_ino;

    Save(data, "nnnnnnnnnn", PageRecord);
    EXPECT_EQ(StatusOf(data).st_ino, inode);
    EXPECT_EQ(dir.ReadFile("data.dat"), Saved("nnnnnnnnnn", PageRecord));

    // Twenty records fit neither beside the old ones nor in their place: refused before
    // anything is written.
    EXPECT_EQ(ReportOf([&] { Save(data, "xxxxxxxxxxxxxxxxxxxx", PageRecord); }),
              "Runtime error 101 at 0007:0020.");
    EXPECT_EQ(dir.ReadFile("data.dat"), Saved("nnnnnnnnnn", PageRecord));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

}  // namespace
}  // namespace videoklub
