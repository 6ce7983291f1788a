// Record files of a few megabytes, larger than the record file's buffer of about 1 MiB: records
// come back whole and in order across its edges, a file cut anywhere near them stops at the
// cut, a write that fails while records still wait in the buffer keeps the previous file, and
// with too little memory for the buffer the records go one by one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "base/stops.h"
#include "storage/record_file.h"
#include "support/address_space.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::CurrentAddressSpace;

using test::RunInChild;
using test::TemporaryDirectory;

// A size that divides no power of two, so records and megabytes never line up.
constexpr std::size_t RecordSize = 977;
constexpr std::uint16_t FileId = 7;
constexpr std::size_t Mebibyte = std::size_t{1} << 20;
// Enough records for a little over two and a half megabytes.
constexpr std::size_t RecordCount = 2700;

// Record number `index`, its bytes a pattern of its own.
std::vector<std::uint8_t> Record(std::size_t index) {
    std::vector<std::uint8_t> record(RecordSize);
    for (std::size_t i = 0; i < RecordSize; ++i) {
        record[i] = static_cast<std::uint8_t>((index * 131 + i * 7) % 251);
    }
    return record;
}

std::string FileOf(std::size_t records) {
    std::string bytes;
    for (std::size_t index = 0; index < records; ++index) {
        const std::vector<std::uint8_t> record = Record(index);
        bytes.append(record.begin(), record.end());
    }
    return bytes;
}

struct LoadOutcome {
    std::size_t records = 0;  // whole records read before the end or the stop
    bool inOrder = true;      // each of them the record written at its place
    std::string report;       // the stop's report line; empty when the end was reached
};

// How records are taken: copied out (Read), or seen in the file's buffer (ReadInPlace).
enum class Taken { Copied, InPlace };

// Reads records until the end test says the end is reached, as the loads do.
LoadOutcome ReadAll(RecordFile& file, Taken taken = Taken::Copied) {
    LoadOutcome outcome;
    std::vector<std::uint8_t> record(RecordSize);
    try {
        file.OpenForReading();
        while (!file.AtEnd()) {
            if (taken == Taken::Copied) {
                file.Read(record);
            } else {
                const std::span<const std::uint8_t> seen = file.ReadInPlace();
                record.assign(seen.begin(), seen.end());
            }
            outcome.inOrder = outcome.inOrder && record == Record(outcome.records);
            ++outcome.records;
        }
        file.Close();
    } catch (const ProgramStop& stop) {
        outcome.report = stop.report;
    }
    return outcome;
}

// Written with Write or made in the buffer's room (NextRecordRoom), read copied out or in
// place: the same file and the same records.
TEST(RecordFileBufferingTest, RecordsWrittenAcrossManyBuffersComeBackWholeAndInOrder) {
    for (const Taken taken : {Taken::Copied, Taken::InPlace}) {
        SCOPED_TRACE(taken == Taken::Copied ? "copied" : "in place");
        TemporaryDirectory dir;
        RecordFile file(RecordSize, FileId);
        file.Bind(dir.PathOf("data.dat"));
        file.Create();
        for (std::size_t index = 0; index < RecordCount; ++index) {
            if (taken == Taken::Copied) {
                file.Write(Record(index));
            } else {
                const std::vector<std::uint8_t> record = Record(index);
                const std::span<std::uint8_t> room = file.NextRecordRoom();
                ASSERT_EQ(room.size(), RecordSize);
                std::copy(record.begin(), record.end(), room.begin());
                file.WriteNextRecord();
            }
        }
        file.Close();
        // Compared whole, so a difference does not print megabytes.
        EXPECT_TRUE(dir.ReadFile("data.dat") == FileOf(RecordCount));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});

        const LoadOutcome outcome = ReadAll(file, taken);
        EXPECT_EQ(outcome.report, "");
        EXPECT_EQ(outcome.records, RecordCount);
        EXPECT_TRUE(outcome.inOrder);
        EXPECT_FALSE(file.IsOpen());
    }
}

// Cut at a record's end, the file loads every record before the cut; cut inside a record, the
// records before it are read and then the program stops with 100. The cuts lie at the start,
// around the first and second megabyte and at the end.
TEST(RecordFileBufferingTest, AFileCutNearTheBufferEdgesReadsUpToTheCut) {
    std::vector<std::size_t> wholeRecords = {0, 1, RecordCount - 1, RecordCount};
    for (const std::size_t mark : {Mebibyte, 2 * Mebibyte}) {
        for (const std::size_t near : {mark / RecordSize - 1, mark / RecordSize,
                                       mark / RecordSize + 1, mark / RecordSize + 2}) {
            wholeRecords.push_back(near);
        }
    }
    const std::string whole = FileOf(RecordCount);
    TemporaryDirectory dir;
    for (const std::size_t records : wholeRecords) {
        for (const std::size_t extra : {std::size_t{0}, std::size_t{1}, RecordSize - 1}) {
            const std::size_t length = std::min(records * RecordSize + extra, whole.size());
            SCOPED_TRACE(length);
            dir.WriteFile("data.dat", whole.substr(0, length));
            for (const Taken taken : {Taken::Copied, Taken::InPlace}) {
                RecordFile file(RecordSize, FileId);
                file.Bind(dir.PathOf("data.dat"));
                const LoadOutcome outcome = ReadAll(file, taken);
                EXPECT_EQ(outcome.records, length / RecordSize);
                EXPECT_TRUE(outcome.inOrder);
                EXPECT_EQ(outcome.report,
                          length % RecordSize == 0 ? "" : "Runtime error 100 at 0007:0040.");
                EXPECT_FALSE(file.IsOpen());
            }
        }
    }
}

// The file size limit is reached while later records are still being written: the failure
// ends the program as a failed write, the previous file stays byte for byte and the temporary
// file is gone.
TEST(RecordFileBufferingTest, AWriteFailingWhileRecordsWaitKeepsThePreviousFile) {
    TemporaryDirectory dir;
    const std::string previous = FileOf(3);
    dir.WriteFile("data.dat", previous);
    const test::ChildOutcome outcome = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Mebibyte + Mebibyte / 2, Mebibyte + Mebibyte / 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        RecordFile file(RecordSize, FileId);
        file.Bind(dir.PathOf("data.dat"));
        file.Create();
        for (std::size_t index = 0; index < RecordCount; ++index) {
            file.Write(Record(index));
        }
        ::_exit(0);  // every write was taken: the limit did not bite
    });
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(outcome.report, "Runtime error 101 at 0007:0050.");
    EXPECT_EQ(dir.ReadFile("data.dat"), previous);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data.dat"});
}

// A record written into a file opened for reading replaces the record at the position, though
// the records behind it have been read ahead; reading goes on behind it.
TEST(RecordFileBufferingTest, AWriteBetweenReadsReplacesTheNextRecord) {
    TemporaryDirectory dir;
    dir.WriteFile("data.dat", FileOf(3));
    RecordFile file(RecordSize, FileId);
    file.Bind(dir.PathOf("data.dat"));
    file.OpenForReading();
    std::vector<std::uint8_t> record(RecordSize);
    file.Read(record);
    const std::vector<std::uint8_t> replacement = Record(99);
    file.Write(replacement);
    ASSERT_FALSE(file.AtEnd());
    file.Read(record);
    EXPECT_EQ(record, Record(2));
    EXPECT_TRUE(file.AtEnd());
    file.Close();

    const std::string expected = FileOf(1) + std::string(replacement.begin(), replacement.end()) +
                                 FileOf(3).substr(2 * RecordSize);
    EXPECT_EQ(dir.ReadFile("data.dat"), expected);
}

TEST(RecordFileBufferingTest, WithTooLittleMemoryForTheBufferTheRecordsGoOneByOne) {
#ifdef VIDEOKLUB_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator does not hand back a failed allocation";
#else
    constexpr int LimitDidNotBite = 1;
    constexpr int RecordsDiffer = 2;
    TemporaryDirectory dir;
    const test::ChildOutcome outcome = RunInChild([&] {
        // The address space held to what the process has, then every block of 64 KiB the heap
        // can still hand out taken but one: small allocations still succeed, large ones fail.
        constexpr std::size_t BlockSize = 64 * 1024;
        std::vector<void*> taken;
        taken.reserve(Mebibyte);
        const rlimit addressSpace{CurrentAddressSpace() + Mebibyte / 2, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        while (void* block = std::malloc(BlockSize)) {
            taken.push_back(block);
        }
        if (!taken.empty()) {
            std::free(taken.back());
        }
        // The probe calls the allocation function itself, which no compiler may leave out as
        // it may an unused new-expression, and hands the block to an empty asm statement,
        // which the compiler must take to read it.
        void* const probe = ::operator new(Mebibyte, std::nothrow);
        asm volatile("" : : "r"(probe) : "memory");
        if (probe != nullptr) {
            ::_exit(LimitDidNotBite);
        }
        RecordFile file(RecordSize, FileId);
        file.Bind(dir.PathOf("data.dat"));
        file.Create();
        for (std::size_t index = 0; index < RecordCount; ++index) {
            file.Write(Record(index));
        }
        file.Close();
        const LoadOutcome read = ReadAll(file);
        if (read.records != RecordCount || !read.inOrder || !read.report.empty()) {
            ::_exit(RecordsDiffer);
        }
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.report, "");
    EXPECT_TRUE(dir.ReadFile("data.dat") == FileOf(RecordCount));
#endif
}

}  // namespace
}  // namespace videoklub
