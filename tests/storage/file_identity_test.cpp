// The identity of a data file comes from the load itself, from the bytes it reads as they come,
// and the contents of a save from the bytes as they go to the file: the file is never read a
// second time, nor the records encoded a second time, for the session journal.
#include "storage/file_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "storage/record_file.h"
#include "support/identify_file.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::TemporaryDirectory;

constexpr std::size_t RecordSize = 8;
constexpr std::uint16_t FileId = 7;

// Bytes that differ from record to record, so that a record lost or read twice shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t k = 0; k < size; ++k) {
        bytes[k] = static_cast<char>((k * 131 + k / 7) & 0xFF);
    }
    return bytes;
}

// Loads the file as the data files' loads do: records until the end or a record cut short.
std::optional<FileIdentity> LoadedIdentity(const std::string& path) {
    RecordFile file(RecordSize, FileId);
    file.Bind(path);
    file.OpenForReading();
    std::vector<std::uint8_t> record(RecordSize);
    while (!file.AtEnd() && file.ReadWhole(record)) {
    }
    file.Close();
    return file.LoadedIdentity();
}

TEST(FileIdentityTest, ALoadTakesTheIdentityOfEveryByteItReads) {
    // Sizes around the load's buffer of about 1 MiB, and files that end in a cut record.
    const std::size_t buffer = (std::size_t{1} << 20) / RecordSize * RecordSize;
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, 3 * RecordSize,
                                   3 * RecordSize + 5, buffer, buffer + 1, 2 * buffer + 17}) {
        SCOPED_TRACE(size);
        TemporaryDirectory dir;
        dir.WriteFile("data.dat", Pattern(size));
        const auto loaded = LoadedIdentity(dir.PathOf("data.dat"));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(*loaded, *IdentifyFile(dir.PathOf("data.dat")));
        EXPECT_EQ(loaded->size, size);
    }
}

TEST(FileIdentityTest, OnlyALoadThatReachedTheEndHasAnIdentity) {
    TemporaryDirectory dir;
    std::vector<std::uint8_t> record(RecordSize);
    struct Case {
        const char* what;
        std::function<void(RecordFile&)> load;
        bool identified;
    };
    const Case cases[] = {
        {"two records read",
         [&](RecordFile& file) {
             file.Read(record);
             file.Read(record);
         },
         false},
        {"two records read, then the rest",
         [&](RecordFile& file) {
             file.Read(record);
             file.Read(record);
             file.ReadRest();
         },
         true},
        {"nothing read but the rest", [](RecordFile& file) { file.ReadRest(); }, true},
        {"a record written over the second one",
         [&](RecordFile& file) {
             file.Read(record);
             file.Write(record);
             file.ReadRest();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("data.dat", Pattern(5 * RecordSize + 3));
        const auto whole = IdentifyFile(dir.PathOf("data.dat"));
        RecordFile file(RecordSize, FileId);
        file.Bind(dir.PathOf("data.dat"));
        file.OpenForReading();
        c.load(file);
        EXPECT_FALSE(file.LoadedIdentity()) << "an identity before the file is closed";
        file.Close();
        if (c.identified) {
            ASSERT_TRUE(file.LoadedIdentity());
            EXPECT_EQ(*file.LoadedIdentity(), *whole);
        } else {
            EXPECT_FALSE(file.LoadedIdentity());
        }
    }
}

TEST(FileIdentityTest, TheSameBytesElsewhereHaveTheSameContentsAndAnyEditOthers) {
    TemporaryDirectory dir;
    dir.WriteFile("a", Pattern(4 * RecordSize));
    const auto first = LoadedIdentity(dir.PathOf("a"));
    ASSERT_TRUE(first);
    EXPECT_EQ(LoadedIdentity(dir.PathOf("a")), first);
    // The same bytes in another file: the same contents in another place.
    dir.WriteFile("b", Pattern(4 * RecordSize));
    const auto copy = LoadedIdentity(dir.PathOf("b"));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(SamePlace(*copy, *first));
    EXPECT_EQ(ContentsOf(*copy), ContentsOf(*first));
    // One byte changed, the old time of change put back (cp -p does so): other contents.
    struct stat before {};
    ASSERT_EQ(::stat(dir.PathOf("a").c_str(), &before), 0);
    std::string edited = Pattern(4 * RecordSize);
    edited[RecordSize + 2] ^= 1;
    dir.WriteFile("a", edited);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.PathOf("a").c_str(), times, 0), 0);
    const auto changed = LoadedIdentity(dir.PathOf("a"));
    ASSERT_TRUE(changed);
    EXPECT_TRUE(SamePlace(*changed, *first));
    EXPECT_EQ(changed->modifiedNs, first->modifiedNs);
    EXPECT_NE(ContentsOf(*changed), ContentsOf(*first));
}

// A save that replaces the file: once the new file is whole beside the old one, the contents
// it holds are known and the old file still stands; a save in place tells the same.
TEST(FileIdentityTest, ASaveTellsTheContentsItWroteAsTheyWentToTheFile) {
    const std::size_t records = 2 * ((std::size_t{1} << 20) / RecordSize) + 3;
    const std::string bytes = Pattern(records * RecordSize);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "replaced");
        TemporaryDirectory dir;
        dir.WriteFile("data.dat", "old");
        if (inPlace) {  // a second name keeps the file from being replaced
            ASSERT_EQ(::link(dir.PathOf("data.dat").c_str(), dir.PathOf("second").c_str()), 0);
        }
        RecordFile file(RecordSize, FileId);
        file.Bind(dir.PathOf("data.dat"));
        file.Create(bytes.size());
        ASSERT_EQ(file.WritesInPlace(), inPlace);
        for (std::size_t at = 0; at < bytes.size(); at += RecordSize) {
            file.Write(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, RecordSize));
        }
        file.MakeWhole();
        const FileContents written = file.WrittenContents();
        if (!inPlace) {
            EXPECT_EQ(dir.ReadFile("data.dat"), "old");
        }
        file.Close();
        EXPECT_EQ(dir.ReadFile("data.dat"), bytes);
        EXPECT_EQ(written, ContentsOf(*IdentifyFile(dir.PathOf("data.dat"))));
        EXPECT_EQ(file.WrittenContents(), written);
    }
}

}  // namespace
}  // namespace videoklub
