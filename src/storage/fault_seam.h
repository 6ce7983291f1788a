// The seam through which tests fault the storage, as an environment they swap in: every write,
// flush, folder flush and change of a folder's entries that a save or the journal makes, and
// each named step of theirs, passes it. With no StorageFaults installed (the program) it does
// nothing. A test installs one (in a child process of its own) to stop a save or a journal
// write exactly before a named step, or after byte N of file F, and to choose how the stop
// ends the process: as a kill (nothing more happens) or as a power cut (everything written
// since the last flush of each file, and every entry made, renamed or removed since the last
// flush of its folder, is dropped first).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace videoklub {

// The steps of a save and of the journal, each named just before it is taken.
enum class StorageStep : std::uint8_t {
    // A save has checked the file and is about to make its first change.
    BeginSave,
    // A replacing save: making the temporary file, flushing it once written, giving it the old
    // file's permission bits, keeping the old file (the day's backup), renaming it over the
    // old file, flushing the folder.
    MakeTemporary,
    FlushNewFile,
    KeepMode,
    KeepOldFile,
    ReplaceOldFile,
    SyncFolderAfterReplace,
    // A save in place: opening the file, cutting it to its new length, flushing it.
    OpenInPlace,
    CutToLength,
    FlushInPlace,
    // The journal: making it under its temporary name, flushing its header, putting it in
    // place, flushing its folder; an entry's flush; removing the journal and flushing its
    // folder.
    MakeJournal,
    FlushJournalHeader,
    PutJournalInPlace,
    SyncFolderAfterJournal,
    FlushJournalEntry,
    RemoveJournal,
    SyncFolderAfterRemove,
};

inline constexpr std::array AllStorageSteps{
    StorageStep::BeginSave,
    StorageStep::MakeTemporary,
    StorageStep::FlushNewFile,
    StorageStep::KeepMode,
    StorageStep::KeepOldFile,
    StorageStep::ReplaceOldFile,
    StorageStep::SyncFolderAfterReplace,
    StorageStep::OpenInPlace,
    StorageStep::CutToLength,
    StorageStep::FlushInPlace,
    StorageStep::MakeJournal,
    StorageStep::FlushJournalHeader,
    StorageStep::PutJournalInPlace,
    StorageStep::SyncFolderAfterJournal,
    StorageStep::FlushJournalEntry,
    StorageStep::RemoveJournal,
    StorageStep::SyncFolderAfterRemove,
};

std::string_view StepName(StorageStep step);

// The calls of the start's look at a journal waiting beside the data files, each of which a
// test can make fail with an error of its choice: the journal's status, its opening and its
// reading, and each data file's opening and reading by the load that takes its identity as
// the bytes pass (record_file.h).
enum class StorageCall : std::uint8_t {
    JournalStatus,
    JournalOpen,
    JournalRead,
    IdentifyOpen,
    IdentifyRead,
};

inline constexpr std::array AllStorageCalls{
    StorageCall::JournalStatus, StorageCall::JournalOpen,  StorageCall::JournalRead,
    StorageCall::IdentifyOpen,  StorageCall::IdentifyRead,
};

std::string_view CallName(StorageCall call);

// The files the seam counts bytes of: the data files by their ids (data_file_names.h), the
// journal by its own (journal_format.h).
using StorageFileId = std::uint16_t;

class StorageFaults {
  public:
    enum class Ending {
        Kill,      // the process ends at once, as a SIGKILL would end it
        PowerCut,  // what was not flushed is dropped, then the process ends
    };
    // The status the process ends with when the seam stops it.
    static constexpr int StoppedStatus = 86;

    StorageFaults();
    ~StorageFaults();
    StorageFaults(const StorageFaults&) = delete;
    StorageFaults& operator=(const StorageFaults&) = delete;

    // Stops the process just before the `occurrence`-th time (1 the first) the step comes.
    void StopBefore(StorageStep step, int occurrence = 1);
    // Stops the process once the file has taken `bytes` bytes since the seam was installed:
    // the write that would go past them writes only up to them.
    void StopAfterByte(StorageFileId file, std::uint64_t bytes);
    void EndWith(Ending ending) { ending_ = ending; }
    // Runs the action each time just before the step comes, and goes on.
    void Before(StorageStep step, std::function<void()> action);
    // Makes the `occurrence`-th call of that kind (1 the first) fail with the system error,
    // as if the system had refused it; the process goes on.
    void FailCall(StorageCall call, int systemError, int occurrence = 1);
    // How many calls of that kind have come so far.
    int CallsSeen(StorageCall call) const;

    // What the run has passed through so far, in order: for a table of every step.
    const std::vector<StorageStep>& StepsSeen() const { return stepsSeen_; }
    std::uint64_t BytesWritten(StorageFileId file) const;

    // Drops what was not flushed, as a power cut would (the stop does it by itself when it
    // ends so); callable by a test that wants the files as a power cut now would leave them.
    void CutPower();

    // The hooks the storage code calls (fault_seam.cpp), through the free functions below.
    void Step(StorageStep step);
    std::size_t Writing(int fd, std::size_t size);
    void Wrote(int fd, std::size_t size);
    void Changing(int fd);
    void Flushed(int fd);
    void FolderFlushed(int folderFd);
    void EntryMade(int folderFd, const std::string& name);
    void Replacing(int folderFd, const std::string& from, const std::string& to);
    void Renamed(int folderFd, const std::string& from, const std::string& to);
    void Removing(int folderFd, const std::string& name);
    void Removed(int folderFd, const std::string& name);
    void NameFile(ino_t inode, StorageFileId file) { fileIds_[inode] = file; }
    // The system error the call is to fail with, 0 to let it be made.
    int Call(StorageCall call);

  private:
    struct Key {
        dev_t device;
        ino_t inode;
        auto operator<=>(const Key&) const = default;
    };
    struct Snapshot;
    struct FolderChange;
    struct FolderLog;
    [[noreturn]] void StopHere();
    std::optional<Key> KeyOf(int fd) const;
    FolderLog& LogOf(int folderFd);
    std::string KeepName();

    Ending ending_ = Ending::Kill;
    std::map<StorageStep, int> stopBefore_;
    std::map<StorageStep, int> stepCounts_;
    std::map<StorageStep, std::function<void()>> actions_;
    std::map<StorageCall, std::pair<int, int>> failCalls_;
    std::map<StorageCall, int> callCounts_;
    std::optional<std::pair<StorageFileId, std::uint64_t>> stopAfterByte_;
    std::map<StorageFileId, std::uint64_t> bytesWritten_;
    std::map<ino_t, StorageFileId> fileIds_;
    std::vector<StorageStep> stepsSeen_;
    std::map<Key, std::unique_ptr<Snapshot>> snapshots_;
    std::map<Key, std::unique_ptr<FolderLog>> folders_;
    int kept_ = 0;
};

// Installs the faults for the storage code from now on; nullptr removes them.
void InstallStorageFaults(StorageFaults* faults);

// The hooks, each a single test of a pointer when no faults are installed.
void SeamStep(StorageStep step);
// 0 when the call is to be made; else the system error it fails with (errno is set to it).
int SeamCallError(StorageCall call);
void SeamNameFile(int fd, StorageFileId file);
// How many of `size` bytes a write to the descriptor may take now (all of them without faults).
std::size_t SeamWriting(int fd, std::size_t size);
void SeamWrote(int fd, std::size_t size);
// A file's contents are about to change other than by a write (cut to a length).
void SeamChanging(int fd);
void SeamFlushed(int fd);
void SeamFolderFlushed(int folderFd);
void SeamEntryMade(int folderFd, const std::string& name);
void SeamReplacing(int folderFd, const std::string& from, const std::string& to);
void SeamRenamed(int folderFd, const std::string& from, const std::string& to);
void SeamRemoving(int folderFd, const std::string& name);
void SeamRemoved(int folderFd, const std::string& name);

}  // namespace videoklub
