// The temporary names a save writes under, and the removal of those that earlier saves left.
#include "storage/save_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::TemporaryDirectory;

// Both calls get the same file name and process number, so the names can differ only in the part
// behind the hyphen.
TEST(SaveTargetTest, EveryCallGivesANewNameThatOnlyTheSavesOwnTestTakes) {
    const std::string first = TemporaryEntryName("Filmovi.dat", 4242);
    const std::string second = TemporaryEntryName("Filmovi.dat", 4242);
    EXPECT_NE(first, second);
    // A dot, the 11 characters of the file name, a dot, the 4 digits of 4242 and a hyphen make 18.
    EXPECT_EQ(first.substr(0, 18), ".Filmovi.dat.4242-");
    EXPECT_EQ(first.size(), 18u + 16u + 4u);
    EXPECT_EQ(TemporaryFileOwner(first, "Filmovi.dat"), std::optional<pid_t>(4242));
    EXPECT_EQ(TemporaryFileOwner(first, "Clanovi.dat"), std::nullopt);
    // Near misses of the pattern must give no owner: capital hex digits, an empty or non-hex tail,
    // process number 0, a missing leading dot, text behind .tmp, and 99999999999, which is too
    // large for a 32-bit pid_t.
    const struct {
        const char* name;
        std::optional<pid_t> owner;
    } names[] = {
        {".Filmovi.dat.17-0123456789abcdef.tmp", 17},
        {".Filmovi.dat.17-3.tmp", 17},  // the attempt of an older save
        {".Filmovi.dat.17-0123456789ABCDEF.tmp", std::nullopt},
        {".Filmovi.dat.17-notes.tmp", std::nullopt},
        {".Filmovi.dat.17-.tmp", std::nullopt},
        {".Filmovi.dat.0-1.tmp", std::nullopt},
        {".Filmovi.dat.x-1.tmp", std::nullopt},
        {".Filmovi.dat.17.tmp", std::nullopt},
        {"Filmovi.dat.17-1.tmp", std::nullopt},
        {".Filmovi.dat.17-1.tmp~", std::nullopt},
        {".Filmovi.dat.99999999999-1.tmp", std::nullopt},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(TemporaryFileOwner(n.name, "Filmovi.dat"), n.owner);
    }
}

// The stale temporary files of earlier saves go; every other name beside the data file stays:
// one with a second link, one of another owner, a link, names a save never gives.
TEST(SaveTargetTest, OnlyAnEarlierSavesOwnTemporaryFilesAreRemoved) {
    TemporaryDirectory dir;
    const std::string stale = ".Filmovi.dat.17-0123456789abcdef.tmp";
    const std::string older = ".Filmovi.dat.18-2.tmp";
    const std::string linked = ".Filmovi.dat.19-0123456789abcdef.tmp";
    const std::string foreign = ".Filmovi.dat.20-0123456789abcdef.tmp";
    const std::string symlink = ".Filmovi.dat.21-0123456789abcdef.tmp";
    const std::string notes = ".Filmovi.dat.22-notes.tmp";
    const std::string other = ".Clanovi.dat.23-0123456789abcdef.tmp";
    // The symlink's name is left out because symlink() fails when its name already exists.
    for (const std::string& name : {stale, older, linked, foreign, notes, other}) {
        dir.WriteFile(name, "x");
    }
    // The second name raises the file's link count to 2, the only thing that sets it apart from
    // the stale one.
    ASSERT_EQ(::link(dir.PathOf(linked).c_str(), dir.PathOf("kept.second").c_str()), 0);
    ASSERT_EQ(::symlink("kept.second", dir.PathOf(symlink).c_str()), 0);
    // Giving a file away takes root; for an ordinary user the foreign file stays the runner's own,
    // so its fate is not checked.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.PathOf(foreign).c_str(), 4242, 4242), 0);
    }
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    RemoveStaleTemporaryFiles(folder, "Filmovi.dat", ::geteuid(), ::geteuid());
    ::close(folder);
    struct stat status {};
    // A failing lstat means the name is gone.
    EXPECT_NE(::lstat(dir.PathOf(stale).c_str(), &status), 0);
    EXPECT_NE(::lstat(dir.PathOf(older).c_str(), &status), 0);
    // Since lstat does not follow links, the symlink itself must still be there, whatever became
    // of its target.
    for (const std::string& name : {linked, symlink, notes, other}) {
        EXPECT_EQ(::lstat(dir.PathOf(name).c_str(), &status), 0) << name;
    }
    if (root) {
        EXPECT_EQ(::lstat(dir.PathOf(foreign).c_str(), &status), 0);
    }
}

}  // namespace
}  // namespace videoklub
