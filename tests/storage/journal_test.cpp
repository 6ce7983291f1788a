#include "storage/journal_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "storage/data_file_names.h"
#include "storage/file_claim.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::TemporaryDirectory;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::uint64_t ChecksumOf(const std::string& text) {
    ContentHash sum;
    sum.Add(text);
    return sum.Value();
}

FileIdentity SomeIdentity(std::uint64_t salt) {
    return {1 + salt, 2 + salt, 340 * salt, static_cast<std::int64_t>(5 + salt), 7 * salt + 1};
}

// A journal of three command entries and an end-of-work entry, as a session writes it.
std::vector<std::vector<std::uint8_t>> WriteSampleJournal(const TemporaryDirectory& dir) {
    dir.WriteFile("Clanovi.dat", "");
    // A new journal never takes the place of one that waits.
    std::filesystem::remove(dir.PathOf(".videoklub-journal"));
    SessionJournal journal(dir.Path());
    journal.Begin(SomeIdentity(1), SomeIdentity(2));
    const std::vector<std::vector<std::uint8_t>> payloads = {
        EncodeJournalSteps(std::vector<JournalStep>{
            {JournalStep::Kind::FilmSlot, 1, Bytes(std::string(340, 'f'))}}),
        EncodeJournalSteps(std::vector<JournalStep>{
            {JournalStep::Kind::MemberPushed, 0, Bytes(std::string(2590, 'm'))},
            {JournalStep::Kind::FilmSlot, 2, Bytes(std::string(340, 'g'))}}),
        EncodeJournalSteps(std::vector<JournalStep>{{JournalStep::Kind::MemberHeadRemoved, 0, {}}}),
        EncodeEndOfWork({{10200, 9}, {2590, 11}}),
    };
    for (std::size_t k = 0; k < payloads.size(); ++k) {
        EXPECT_TRUE(journal.Append(
            k + 1 < payloads.size() ? JournalEntryKind::Command : JournalEntryKind::EndOfWork,
            payloads[k]));
    }
    return payloads;
}

// The hash is XXH3's with 64 bits: the library's published values for these bytes.
TEST(ContentHashTest, IsXxh3With64Bits) {
    EXPECT_EQ(ChecksumOf(""), 0x2D06800538D394C2ULL);
}

// Where the processor has AVX2 the program takes the hash with it: the values must be the
// library's own, bytes for bytes, over the lengths each of its ways treats apart (short inputs,
// up to 240 bytes, and the long ones in stripes and blocks of 1,024 bytes), in any pieces.
TEST(ContentHashTest, GivesTheLibrarysValuesForEveryLengthAndPiece) {
    std::vector<std::uint8_t> bytes(70'000);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<std::uint8_t>((k * 131) ^ (k >> 7));
    }
    for (const std::size_t size :
         {0, 1, 3, 4, 8, 9, 16, 17, 128, 129, 240, 241, 1023, 1024, 1025, 4096, 65'535, 70'000}) {
        const std::span<const std::uint8_t> whole(bytes.data(), size);
        for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{0x9E3779B97F4A7C15}}) {
            const std::uint64_t expected = XXH3_64bits_withSeed(whole.data(), size, seed);
            for (const std::size_t piece :
                 {std::size_t{1}, std::size_t{7}, std::size_t{256}, std::size_t{2590}, size + 1}) {
                if (piece == 1 && size > 4096) {
                    continue;  // byte by byte is already asked of the shorter ones
                }
                ContentHash sum(seed);
                for (std::size_t at = 0; at < size; at += piece) {
                    sum.Add(whole.subspan(at, std::min(piece, size - at)));
                }
                EXPECT_EQ(sum.Value(), expected) << size << " bytes in pieces of " << piece;
            }
        }
    }
}

TEST(ContentHashTest, SameBytesInAnyPiecesGiveTheSameValueAndAnyChangeAnother) {
    const std::string text = "LETO NA DUNAVU, a title of some length, 1234567890";
    const std::uint64_t whole = ChecksumOf(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        ContentHash pieces;
        pieces.Add(std::string_view(text).substr(0, cut));
        pieces.Add(std::string_view(text).substr(cut));
        EXPECT_EQ(pieces.Value(), whole) << "cut at " << cut;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string changed = text;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        EXPECT_NE(ChecksumOf(changed), whole) << "byte " << at;
    }
    EXPECT_NE(ChecksumOf(text + '\0'), whole);
    EXPECT_NE(ChecksumOf(""), ChecksumOf(std::string(1, '\0')));
    ContentHash seeded(1);
    seeded.Add(text);
    EXPECT_NE(seeded.Value(), whole);
}

TEST(JournalStepsTest, StepsComeBackAsTheyWentAndACutPayloadIsNone) {
    const std::vector<JournalStep> steps = {
        {JournalStep::Kind::FilmSlot, 30, Bytes(std::string(340, 'a'))},
        {JournalStep::Kind::MemberPushed, 0, Bytes(std::string(2590, 'b'))},
        {JournalStep::Kind::MemberHeadRemoved, 0, {}},
        {JournalStep::Kind::MemberChanged, 32767, Bytes(std::string(2590, 'c'))},
    };
    const std::vector<std::uint8_t> payload = EncodeJournalSteps(steps);
    EXPECT_EQ(DecodeJournalSteps(payload), steps);
    for (std::size_t cut = 1; cut < payload.size(); ++cut) {
        const auto decoded = DecodeJournalSteps(std::span(payload).first(cut));
        // A cut that falls between two steps gives the steps before it; any other, nothing.
        if (decoded) {
            EXPECT_LT(decoded->size(), steps.size());
            EXPECT_TRUE(std::equal(decoded->begin(), decoded->end(), steps.begin()));
        }
    }
    std::vector<std::uint8_t> unknown = payload;
    unknown[0] = 9;
    EXPECT_FALSE(DecodeJournalSteps(unknown));
}

TEST(SessionJournalTest, TheHeaderIsWrittenAtOnceAndAllEntriesReadBack) {
    TemporaryDirectory dir;
    dir.WriteFile("Clanovi.dat", "");
    {
        SessionJournal journal(dir.Path());
        journal.Begin(SomeIdentity(1), SomeIdentity(2));
        EXPECT_TRUE(journal.HoldsEverything());
        const JournalFound empty = ReadJournal(dir.Path());
        EXPECT_EQ(empty.state, JournalFound::State::Read);
        EXPECT_TRUE(empty.entries.empty());
    }
    const auto payloads = WriteSampleJournal(dir);
    const JournalFound found = ReadJournal(dir.Path());
    ASSERT_EQ(found.state, JournalFound::State::Read);
    EXPECT_EQ(found.films, SomeIdentity(1));
    EXPECT_EQ(found.members, SomeIdentity(2));
    ASSERT_EQ(found.entries.size(), payloads.size());
    for (std::size_t k = 0; k < payloads.size(); ++k) {
        EXPECT_EQ(found.entries[k].payload, payloads[k]);
    }
    EXPECT_EQ(found.entries.back().kind, JournalEntryKind::EndOfWork);
    EXPECT_EQ(found.wholeLength, dir.ReadFile(".videoklub-journal").size());
    // Only the journal and the file it models: no temporary name is left.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{".videoklub-journal", "Clanovi.dat"}));
}

// The room behind the entries is the journal's own, on the disk, though its length stays that of
// its entries; given back but a part of it, only the blocks behind that part go, and the
// entries stay as they were.
TEST(SessionJournalTest, RoomGivenBackButAPartKeepsThatPart) {
    constexpr std::uint64_t Room = std::uint64_t{8} << 20;
    constexpr std::uint64_t Kept = std::uint64_t{1} << 20;
    TemporaryDirectory dir;
    dir.WriteFile("Clanovi.dat", "");
    SessionJournal journal(dir.Path());
    journal.Begin(SomeIdentity(1), SomeIdentity(2));
    const auto onDisk = [&dir] {
        struct stat status {};
        EXPECT_EQ(::stat(dir.PathOf(".videoklub-journal").c_str(), &status), 0);
        return std::pair<std::uint64_t, std::uint64_t>(
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::uint64_t>(status.st_blocks) * 512);
    };
    const std::uint64_t header = onDisk().first;
    ASSERT_TRUE(journal.KeepRoom(Room));
    EXPECT_EQ(onDisk().first, header);
    EXPECT_GE(onDisk().second, Room);
    journal.GiveBackRoom(Kept);
    EXPECT_EQ(onDisk().first, header);
    EXPECT_GE(onDisk().second, Kept);
    EXPECT_LT(onDisk().second, Room / 2);
    EXPECT_EQ(ReadJournal(dir.Path()).state, JournalFound::State::Read);
}

// A journal cut at every length, as a crash while an entry is written leaves it: a cut header
// is no journal, and otherwise exactly the whole entries before the cut are read.
TEST(SessionJournalTest, AJournalCutAnywhereGivesItsWholeEntriesOnly) {
    TemporaryDirectory dir;
    const auto payloads = WriteSampleJournal(dir);
    const std::string bytes = dir.ReadFile(".videoklub-journal");
    std::vector<std::size_t> ends;  // where each whole entry ends
    {
        const JournalFound whole = ReadJournal(dir.Path());
        std::size_t at = bytes.size();
        for (auto k = payloads.size(); k-- > 0;) {
            ends.insert(ends.begin(), at);
            at -= 4 + 1 + payloads[k].size() + 8;
        }
        ends.insert(ends.begin(), at);  // the header's end
        ASSERT_EQ(whole.wholeLength, bytes.size());
    }
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        dir.WriteFile(".videoklub-journal", bytes.substr(0, cut));
        const JournalFound found = ReadJournal(dir.Path());
        if (cut < ends[0]) {
            EXPECT_EQ(found.state, JournalFound::State::Unusable);
            continue;
        }
        ASSERT_EQ(found.state, JournalFound::State::Read);
        std::size_t whole = 0;
        while (whole + 1 < ends.size() && ends[whole + 1] <= cut) {
            ++whole;
        }
        EXPECT_EQ(found.entries.size(), whole);
        EXPECT_EQ(found.wholeLength, ends[whole]);
    }
}

// Any byte changed: in the header the journal is not one, in an entry the entries end before
// it. A journal of a newer version and garbage of any length are never read as entries.
TEST(SessionJournalTest, AGarbledJournalIsNeverReadPastTheDamage) {
    TemporaryDirectory dir;
    const auto payloads = WriteSampleJournal(dir);
    const std::string bytes = dir.ReadFile(".videoklub-journal");
    const std::size_t headerSize = ReadJournal(dir.Path()).wholeLength - [&] {
        std::size_t all = 0;
        for (const auto& p : payloads) {
            all += 4 + 1 + p.size() + 8;
        }
        return all;
    }();
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        SCOPED_TRACE("byte " + std::to_string(at));
        std::string garbled = bytes;
        garbled[at] = static_cast<char>(garbled[at] ^ 0x20);
        dir.WriteFile(".videoklub-journal", garbled);
        const JournalFound found = ReadJournal(dir.Path());
        if (at < headerSize) {
            EXPECT_EQ(found.state, JournalFound::State::Unusable);
        } else {
            ASSERT_EQ(found.state, JournalFound::State::Read);
            EXPECT_LT(found.entries.size(), payloads.size());
            EXPECT_LE(found.wholeLength, at);
        }
    }
    // The version field (behind the eight magic bytes) of a later program.
    std::string newer = bytes;
    newer[8] = 3;
    dir.WriteFile(".videoklub-journal", newer);
    EXPECT_EQ(ReadJournal(dir.Path()).state, JournalFound::State::Unusable);
    for (const std::size_t size : {0u, 1u, 99u, 100u, 4096u}) {
        std::string garbage(size, '\0');
        for (std::size_t k = 0; k < size; ++k) {
            garbage[k] = static_cast<char>(k * 131 + 7);
        }
        dir.WriteFile(".videoklub-journal", garbage);
        EXPECT_EQ(ReadJournal(dir.Path()).state, JournalFound::State::Unusable) << size;
    }
    // Entries of a journal of other files, spliced behind this header, do not pass.
    TemporaryDirectory other;
    other.WriteFile("Clanovi.dat", "");
    {
        SessionJournal journal(other.Path());
        journal.Begin(SomeIdentity(3), SomeIdentity(4));
        journal.Append(JournalEntryKind::Command, payloads[0]);
    }
    const std::string foreign = other.ReadFile(".videoklub-journal");
    dir.WriteFile(".videoklub-journal", bytes.substr(0, headerSize) + foreign.substr(headerSize));
    const JournalFound spliced = ReadJournal(dir.Path());
    ASSERT_EQ(spliced.state, JournalFound::State::Read);
    EXPECT_TRUE(spliced.entries.empty());
    // Not an ordinary file.
    ::unlink(dir.PathOf(".videoklub-journal").c_str());
    ASSERT_EQ(::mkdir(dir.PathOf(".videoklub-journal").c_str(), 0700), 0);
    EXPECT_EQ(ReadJournal(dir.Path()).state, JournalFound::State::Unusable);
}

TEST(SessionJournalTest, AResumedJournalLosesItsTornTailAndGoesOnBehindItsLastWholeEntry) {
    TemporaryDirectory dir;
    const auto payloads = WriteSampleJournal(dir);
    const std::string bytes = dir.ReadFile(".videoklub-journal");
    dir.WriteFile(".videoklub-journal", bytes.substr(0, bytes.size() - 3));
    const JournalFound torn = ReadJournal(dir.Path());
    ASSERT_EQ(torn.entries.size(), payloads.size() - 1);
    SessionJournal journal(dir.Path());
    ASSERT_TRUE(journal.Resume(torn));
    ASSERT_TRUE(journal.Append(JournalEntryKind::EndOfWork, payloads.back()));
    const JournalFound again = ReadJournal(dir.Path());
    ASSERT_EQ(again.entries.size(), payloads.size());
    EXPECT_EQ(dir.ReadFile(".videoklub-journal"), bytes);
    journal.Remove();
    EXPECT_EQ(ReadJournal(dir.Path()).state, JournalFound::State::None);
}

TEST(SessionJournalTest, AJournalThatCannotBeWrittenSaysWhyAndTakesNoMoreEntries) {
    TemporaryDirectory dir;
    SessionJournal journal(dir.PathOf("no-such-folder"));
    journal.Begin(SomeIdentity(1), SomeIdentity(2));
    EXPECT_TRUE(journal.Failed());
    EXPECT_FALSE(journal.Open());
    EXPECT_EQ(journal.Failure(), "No such file or directory");
    EXPECT_FALSE(journal.Append(JournalEntryKind::Command, Bytes("x")));
}

TEST(SessionJournalTest, AJournalKeptAsideTakesTheFirstFreeNumber) {
    TemporaryDirectory dir;
    dir.WriteFile("videoklub-journal.not-applied.1", "older");
    dir.WriteFile(".videoklub-journal", "first");
    EXPECT_EQ(KeepJournalAside(dir.Path()), dir.PathOf("videoklub-journal.not-applied.2"));
    EXPECT_EQ(dir.ReadFile("videoklub-journal.not-applied.2"), "first");
    EXPECT_EQ(ReadJournal(dir.Path()).state, JournalFound::State::None);
    EXPECT_EQ(KeepJournalAside(dir.Path()), "");  // nothing to keep aside
}

// As root, in a folder a group shares: the journal belongs to the data file's owner and group
// and takes its permission bits, as a new data file would.
TEST(SessionJournalTest, TheJournalTakesTheDataFilesOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner";
    }
    TemporaryDirectory dir;
    dir.WriteFile("Clanovi.dat", "");
    constexpr gid_t SharedGroup = 4321;
    ASSERT_EQ(::chown(dir.Path().c_str(), 0, SharedGroup), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 02770), 0);
    ASSERT_EQ(::chown(dir.PathOf("Clanovi.dat").c_str(), test::OrdinaryUser, SharedGroup), 0);
    ASSERT_EQ(::chmod(dir.PathOf("Clanovi.dat").c_str(), 0640), 0);
    FileClaim claim(MemberFileId);
    claim.Take(dir.PathOf("Clanovi.dat"));
    ASSERT_TRUE(claim.Held());
    SessionJournal journal(dir.Path());
    journal.UseFolder(&claim.DataFolder());
    journal.Begin(SomeIdentity(1), SomeIdentity(2));
    ASSERT_TRUE(journal.Append(JournalEntryKind::Command, Bytes("x")));
    struct stat status {};
    ASSERT_EQ(::stat(dir.PathOf(".videoklub-journal").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, test::OrdinaryUser);
    EXPECT_EQ(status.st_gid, SharedGroup);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace videoklub
