// The fault seam tells the truth about a save and a journal cut short: stopped exactly before a
// step or after a byte, as a kill or as a power cut, the files are what the disk would hold.
#include "storage/fault_seam.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/data_file_names.h"
#include "storage/journal_writer.h"
#include "storage/record_file.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::ChildOutcome;
using test::RunInChild;
using test::TemporaryDirectory;

constexpr std::size_t RecordSize = 10;
constexpr std::size_t Records = 5;
const std::string OldContents(RecordSize * 3, 'o');
const std::string NewContents = [] {
    std::string bytes;
    for (std::size_t k = 0; k < Records; ++k) {
        bytes += std::string(RecordSize, static_cast<char>('a' + k));
    }
    return bytes;
}();

// Saves the new contents over the file "data" of the folder, with the faults installed.
ChildOutcome SaveWith(const TemporaryDirectory& dir, const std::function<void(StorageFaults&)>& arm,
                      bool inPlace = false) {
    return RunInChild([&] {
        StorageFaults faults;
        arm(faults);
        InstallStorageFaults(&faults);
        RecordFile file(RecordSize, FilmFileId);
        file.Bind(dir.PathOf("data"));
        file.Create(NewContents.size());
        if (inPlace != file.WritesInPlace()) {
            ::_exit(7);
        }
        for (std::size_t k = 0; k < Records; ++k) {
            file.Write(std::span(
                reinterpret_cast<const std::uint8_t*>(NewContents.data()) + k * RecordSize,
                RecordSize));
        }
        file.Close();
    });
}

// The entries of the folder but the seam's own.
std::vector<std::string> Entries(const TemporaryDirectory& dir) {
    std::vector<std::string> names;
    for (const std::string& name : dir.Entries()) {
        if (name.rfind(".seam-kept-", 0) != 0) {
            names.push_back(name);
        }
    }
    return names;
}

bool HasTemporaryFile(const TemporaryDirectory& dir) {
    for (const std::string& name : Entries(dir)) {
        if (name != "data" && name != "second") {
            return true;
        }
    }
    return false;
}

// A replacing save stopped after any byte of its new file leaves the old file whole: killed,
// its temporary file stays for the next claim to remove; cut by a power failure, not even
// that, since the folder never flushed its name.
TEST(FaultSeamTest, AReplacingSaveStoppedAfterAnyByteLeavesTheOldFileWhole) {
    for (const auto ending : {StorageFaults::Ending::Kill, StorageFaults::Ending::PowerCut}) {
        for (const std::uint64_t byte :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{RecordSize},
              std::uint64_t{NewContents.size() - 1}, std::uint64_t{NewContents.size()}}) {
            const bool kill = ending == StorageFaults::Ending::Kill;
            SCOPED_TRACE(std::string(kill ? "killed" : "power cut") + " after byte " +
                         std::to_string(byte));
            TemporaryDirectory dir;
            dir.WriteFile("data", OldContents);
            const ChildOutcome outcome = SaveWith(dir, [&](StorageFaults& faults) {
                faults.StopAfterByte(FilmFileId, byte);
                faults.EndWith(ending);
            });
            EXPECT_EQ(outcome.status, StorageFaults::StoppedStatus);
            EXPECT_EQ(dir.ReadFile("data"), OldContents);
            EXPECT_EQ(HasTemporaryFile(dir), kill);
        }
    }
}

// Stopped before each step of a replacing save: the old file stays until the rename; killed
// after it, the new file is there; a power cut before the folder is flushed takes the rename
// back, after it keeps the new file.
TEST(FaultSeamTest, AReplacingSaveStoppedBeforeEachStepLeavesOneWholeFile) {
    std::vector<StorageStep> steps;
    {
        TemporaryDirectory dir;
        dir.WriteFile("data", OldContents);
        const ChildOutcome whole = SaveWith(dir, [&](StorageFaults& faults) {
            faults.StopBefore(StorageStep::SyncFolderAfterReplace, 2);  // never: the run whole
        });
        ASSERT_EQ(whole.status, 0);
        ASSERT_EQ(dir.ReadFile("data"), NewContents);
    }
    const std::vector<StorageStep> replacing = {
        StorageStep::BeginSave,
        StorageStep::MakeTemporary,
        StorageStep::FlushNewFile,
        StorageStep::KeepMode,
        StorageStep::KeepOldFile,
        StorageStep::ReplaceOldFile,
        StorageStep::SyncFolderAfterReplace,
    };
    for (const auto ending : {StorageFaults::Ending::Kill, StorageFaults::Ending::PowerCut}) {
        for (std::size_t k = 0; k < replacing.size(); ++k) {
            const bool kill = ending == StorageFaults::Ending::Kill;
            SCOPED_TRACE(std::string(kill ? "killed" : "power cut") + " before " +
                         std::string(StepName(replacing[k])));
            TemporaryDirectory dir;
            dir.WriteFile("data", OldContents);
            const ChildOutcome outcome = SaveWith(dir, [&](StorageFaults& faults) {
                faults.StopBefore(replacing[k]);
                faults.EndWith(ending);
            });
            EXPECT_EQ(outcome.status, StorageFaults::StoppedStatus);
            const bool renamed = replacing[k] == StorageStep::SyncFolderAfterReplace;
            EXPECT_EQ(dir.ReadFile("data"), renamed && kill ? NewContents : OldContents);
            if (!kill) {
                EXPECT_EQ(Entries(dir), std::vector<std::string>{"data"});
            }
        }
    }
    // A power cut once the save has returned loses nothing.
    TemporaryDirectory dir;
    dir.WriteFile("data", OldContents);
    const ChildOutcome outcome = RunInChild([&] {
        StorageFaults faults;
        InstallStorageFaults(&faults);
        RecordFile file(RecordSize, FilmFileId);
        file.Bind(dir.PathOf("data"));
        file.Create(NewContents.size());
        file.Write(std::span(reinterpret_cast<const std::uint8_t*>(NewContents.data()),
                             NewContents.size()));
        file.Close();
        for (const StorageStep step : replacing) {
            if (std::find(faults.StepsSeen().begin(), faults.StepsSeen().end(), step) ==
                faults.StepsSeen().end()) {
                ::_exit(8);  // a step of the save the seam never saw
            }
        }
        faults.CutPower();
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(dir.ReadFile("data"), NewContents);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"data"});
}

// Written in place (the file has a second name), a kill after byte N leaves N new bytes over
// the old ones; a power cut before the flush leaves the old file as it was.
TEST(FaultSeamTest, ASaveInPlaceStoppedAfterAByteIsPartNewOnlyWhenKilled) {
    const std::uint64_t byte = RecordSize + 3;
    for (const auto ending : {StorageFaults::Ending::Kill, StorageFaults::Ending::PowerCut}) {
        const bool kill = ending == StorageFaults::Ending::Kill;
        SCOPED_TRACE(kill ? "killed" : "power cut");
        TemporaryDirectory dir;
        dir.WriteFile("data", OldContents);
        ASSERT_EQ(::link(dir.PathOf("data").c_str(), dir.PathOf("second").c_str()), 0);
        const ChildOutcome outcome = SaveWith(
            dir,
            [&](StorageFaults& faults) {
                faults.StopAfterByte(FilmFileId, byte);
                faults.EndWith(ending);
            },
            true);
        EXPECT_EQ(outcome.status, StorageFaults::StoppedStatus);
        // The file is one byte longer than its records from before the first write over it
        // (flushed), so it is never taken for whole: killed, it is part new; cut by a power
        // failure, its old records stand before the mark.
        const std::string mark(NewContents.size() + 1 - OldContents.size(), '\0');
        const std::string partNew = NewContents.substr(0, byte) + OldContents.substr(byte) + mark;
        EXPECT_EQ(dir.ReadFile("data"), kill ? partNew : OldContents + mark);
    }
}

// A journal entry is the session's only once it is flushed: a power cut just before the flush
// loses it (a kill there does not), and after the flush keeps it.
TEST(FaultSeamTest, APowerCutLosesAJournalEntryNotYetFlushedAndKeepsAFlushedOne) {
    const std::vector<std::uint8_t> payload(100, 7);
    struct Case {
        const char* what;
        StorageFaults::Ending ending;
        int stopAtEntryFlush;  // the flush of the n-th entry (0: none, the power cut after)
        std::size_t entriesFound;
    };
    const Case cases[] = {
        {"killed before the second entry's flush", StorageFaults::Ending::Kill, 2, 2},
        {"power cut before the second entry's flush", StorageFaults::Ending::PowerCut, 2, 1},
        {"power cut after both flushes", StorageFaults::Ending::PowerCut, 0, 2},
        {"power cut before the header's flush", StorageFaults::Ending::PowerCut, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory dir;
        const ChildOutcome outcome = RunInChild([&] {
            StorageFaults faults;
            faults.EndWith(c.ending);
            if (c.stopAtEntryFlush > 0) {
                faults.StopBefore(StorageStep::FlushJournalEntry, c.stopAtEntryFlush);
            } else if (c.stopAtEntryFlush < 0) {
                faults.StopBefore(StorageStep::FlushJournalHeader);
            }
            InstallStorageFaults(&faults);
            SessionJournal journal(dir.Path());
            journal.Begin(FileIdentity{}, FileIdentity{});
            journal.Append(JournalEntryKind::Command, payload);
            journal.Append(JournalEntryKind::Command, payload);
            faults.CutPower();
        });
        EXPECT_EQ(outcome.status, c.stopAtEntryFlush == 0 ? 0 : StorageFaults::StoppedStatus);
        const JournalFound found = ReadJournal(dir.Path());
        if (c.stopAtEntryFlush < 0) {
            EXPECT_EQ(found.state, JournalFound::State::None);
            EXPECT_EQ(Entries(dir), std::vector<std::string>{});
        } else {
            ASSERT_EQ(found.state, JournalFound::State::Read);
            EXPECT_EQ(found.entries.size(), c.entriesFound);
        }
    }
}

// The steps can be listed for a table: each once, in their order, each with a name of its own.
TEST(FaultSeamTest, EveryStepIsListedOnceWithANameOfItsOwn) {
    std::vector<std::string_view> names;
    for (std::size_t k = 0; k < AllStorageSteps.size(); ++k) {
        EXPECT_EQ(static_cast<std::size_t>(AllStorageSteps[k]), k);
    }
    EXPECT_EQ(StepName(StorageStep::KeepMode), "KeepMode");
    EXPECT_EQ(StepName(StorageStep::SyncFolderAfterRemove), "SyncFolderAfterRemove");
    for (const StorageStep step : AllStorageSteps) {
        names.push_back(StepName(step));
        EXPECT_FALSE(names.back().empty());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
}  // namespace videoklub
