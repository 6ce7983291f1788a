/*
 * Stops the program at a chosen step or byte of a save, or makes a chosen call fail. The Seam
 * functions change nothing until a StorageFaults is installed, then pass everything on to it. It
 * holds what has changed since the last flush: a file's contents from before its first change, and
 * a log of each folder's changed entries; a flush forgets what it covers. An ending by power cut
 * puts the rest back before the process exits. Replacing or Removing must come before the change
 * and Renamed or Removed after it, since the first keeps the old file for the second to log.
 */
#include "storage/fault_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace videoklub {
namespace {

// Not owned. The destructor of the installed object clears it, so the Seam functions never reach
// an object that is gone.
StorageFaults* installed = nullptr;

// Indexed by the step's number, so the order must be that of the StorageStep values. A missing
// name would compile and leave an empty one at the end.
constexpr std::array<std::string_view, AllStorageSteps.size()> StepNames{
    "BeginSave",
    "MakeTemporary",
    "FlushNewFile",
    "KeepMode",
    "KeepOldFile",
    "ReplaceOldFile",
    "SyncFolderAfterReplace",
    "OpenInPlace",
    "CutToLength",
    "FlushInPlace",
    "MakeJournal",
    "FlushJournalHeader",
    "PutJournalInPlace",
    "SyncFolderAfterJournal",
    "FlushJournalEntry",
    "RemoveJournal",
    "SyncFolderAfterRemove",
};

constexpr std::array<std::string_view, AllStorageCalls.size()> CallNames{
    "JournalStatus", "JournalOpen", "JournalRead", "IdentifyOpen", "IdentifyRead",
};

// All the bytes of the file the descriptor is for, read through a descriptor of its own;
// empty when it cannot be read.
std::optional<std::string> ContentsOf(int fd) {
    // Opening the /proc entry gives a new open file with its own position and access, so a
    // write-only descriptor can be read too, and the writer's position does not move. It also
    // works when the file's name has changed.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (reader < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(reader, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(reader);
            return n == 0 ? std::optional(bytes) : std::nullopt;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

// A file's contents as its last flush left them, and a descriptor to put them back with.
struct StorageFaults::Snapshot {
    int fd = -1;
    // Empty when the contents could not be read; a power cut then leaves the file as it is.
    std::optional<std::string> bytes;
};

// One change of a folder's entries; a name kept holds the file an entry had before it.
struct StorageFaults::FolderChange {
    enum class Kind { Made, Renamed, Removed } kind;
    std::string name;
    // Set only for a rename: the name the file had before it.
    std::string from;
    std::string kept;
};

// The changes of a folder's entries since its last flush, and a descriptor of the folder.
struct StorageFaults::FolderLog {
    int fd = -1;
    std::vector<FolderChange> changes;
    // A name kept by Replacing or Removing for the change about to come.
    std::string pendingKept;
};

StorageFaults::StorageFaults() = default;

StorageFaults::~StorageFaults() {
    if (installed == this) {
        installed = nullptr;
    }
    for (auto& [key, snapshot] : snapshots_) {
        ::close(snapshot->fd);
    }
    for (auto& [key, log] : folders_) {
        ::close(log->fd);
    }
}

std::string_view StepName(StorageStep step) {
    return StepNames[static_cast<std::size_t>(step)];
}

std::string_view CallName(StorageCall call) {
    return CallNames[static_cast<std::size_t>(call)];
}

void StorageFaults::FailCall(StorageCall call, int systemError, int occurrence) {
    // Occurrences count from 1, and a second order for the same call replaces the first.
    failCalls_[call] = {occurrence, systemError};
}

int StorageFaults::CallsSeen(StorageCall call) const {
    const auto found = callCounts_.find(call);
    return found == callCounts_.end() ? 0 : found->second;
}

int StorageFaults::Call(StorageCall call) {
    const int count = ++callCounts_[call];
    const auto fail = failCalls_.find(call);
    // Only the one occurrence fails: with occurrence 2, the first and third calls give 0.
    return fail != failCalls_.end() && fail->second.first == count ? fail->second.second : 0;
}

void StorageFaults::StopBefore(StorageStep step, int occurrence) {
    stopBefore_[step] = occurrence;
}

void StorageFaults::StopAfterByte(StorageFileId file, std::uint64_t bytes) {
    stopAfterByte_ = {file, bytes};
}

void StorageFaults::Before(StorageStep step, std::function<void()> action) {
    actions_[step] = std::move(action);
}

std::uint64_t StorageFaults::BytesWritten(StorageFileId file) const {
    const auto found = bytesWritten_.find(file);
    return found == bytesWritten_.end() ? 0 : found->second;
}

// Leaves through _exit, so no destructor runs and no buffered output is written, much as if the
// process had been killed at this point.
void StorageFaults::StopHere() {
    if (ending_ == Ending::PowerCut) {
        CutPower();
    }
    ::_exit(StoppedStatus);
}

// Device and inode together, so that a file is the same one through any descriptor and after a
// rename.
std::optional<StorageFaults::Key> StorageFaults::KeyOf(int fd) const {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return Key{status.st_dev, status.st_ino};
}

StorageFaults::FolderLog& StorageFaults::LogOf(int folderFd) {
    const Key key = KeyOf(folderFd).value_or(Key{0, 0});
    std::unique_ptr<FolderLog>& log = folders_[key];
    if (log == nullptr) {
        log = std::make_unique<FolderLog>();
        // A duplicate, so the folder can still be reached at a power cut after the caller has
        // closed its own descriptor.
        log->fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    }
    return *log;
}

std::string StorageFaults::KeepName() {
    return ".seam-kept-" + std::to_string(::getpid()) + "-" + std::to_string(++kept_);
}

void StorageFaults::Step(StorageStep step) {
    stepsSeen_.push_back(step);
    const int count = ++stepCounts_[step];
    if (const auto stop = stopBefore_.find(step);
        stop != stopBefore_.end() && stop->second == count) {
        // Does not return, so an action set for the same step does not run when the stop falls on
        // this occurrence.
        StopHere();
    }
    if (const auto action = actions_.find(step); action != actions_.end()) {
        action->second();
    }
}

std::size_t StorageFaults::Writing(int fd, std::size_t size) {
    // Before the write, while the file still has its old contents to keep.
    Changing(fd);
    if (!stopAfterByte_) {
        return size;
    }
    const auto key = KeyOf(fd);
    for (const auto& [named, file] : fileIds_) {
        if (key && named == key->inode && file == stopAfterByte_->first) {
            const std::uint64_t written = BytesWritten(file);
            if (written >= stopAfterByte_->second) {
                StopHere();
            }
            // Cuts the write so that it ends exactly at the limit: with a limit of 100, 60 bytes
            // written and 64 asked for, 40 are allowed, and Wrote then sees 100 and stops.
            return static_cast<std::size_t>(
                std::min<std::uint64_t>(size, stopAfterByte_->second - written));
        }
    }
    return size;
}

void StorageFaults::Wrote(int fd, std::size_t size) {
    const auto key = KeyOf(fd);
    for (const auto& [named, file] : fileIds_) {
        if (key && named == key->inode) {
            // Counted by the file's id, not by inode, so files given the same id add up.
            const std::uint64_t written = bytesWritten_[file] += size;
            if (stopAfterByte_ && stopAfterByte_->first == file &&
                written >= stopAfterByte_->second) {
                StopHere();
            }
        }
    }
}

void StorageFaults::Changing(int fd) {
    const auto key = KeyOf(fd);
    // Only the first change since a flush takes a snapshot; a later one would keep bytes that
    // never reached the disk.
    if (!key || snapshots_.count(*key) != 0) {
        return;
    }
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    snapshot->bytes = ContentsOf(fd);
    snapshots_[*key] = std::move(snapshot);
}

void StorageFaults::Flushed(int fd) {
    const auto key = KeyOf(fd);
    if (!key) {
        return;
    }
    if (const auto found = snapshots_.find(*key); found != snapshots_.end()) {
        ::close(found->second->fd);
        // The next change then takes a new snapshot, of the contents just flushed.
        snapshots_.erase(found);
    }
}

void StorageFaults::FolderFlushed(int folderFd) {
    FolderLog& log = LogOf(folderFd);
    // These changes can no longer be undone, so the old files kept for them are removed.
    for (const FolderChange& change : log.changes) {
        if (!change.kept.empty()) {
            ::unlinkat(log.fd, change.kept.c_str(), 0);
        }
    }
    log.changes.clear();
}

void StorageFaults::EntryMade(int folderFd, const std::string& name) {
    LogOf(folderFd).changes.push_back({FolderChange::Kind::Made, name, "", ""});
}

void StorageFaults::Replacing(int folderFd, const std::string& from, const std::string& to) {
    (void)from;
    FolderLog& log = LogOf(folderFd);
    log.pendingKept.clear();
    const std::string kept = KeepName();
    // A hard link keeps the very file without copying it. It fails where no entry has the name
    // yet, and the change is then logged with nothing to put back.
    if (::linkat(folderFd, to.c_str(), folderFd, kept.c_str(), 0) == 0) {
        log.pendingKept = kept;
    }
}

void StorageFaults::Renamed(int folderFd, const std::string& from, const std::string& to) {
    FolderLog& log = LogOf(folderFd);
    log.changes.push_back({FolderChange::Kind::Renamed, to, from, std::move(log.pendingKept)});
    // A moved-from string may still hold something, and the next change must not inherit this
    // name.
    log.pendingKept.clear();
}

void StorageFaults::Removing(int folderFd, const std::string& name) {
    // Only the second name matters to Replacing: the entry that is about to go.
    Replacing(folderFd, name, name);
}

void StorageFaults::Removed(int folderFd, const std::string& name) {
    FolderLog& log = LogOf(folderFd);
    log.changes.push_back({FolderChange::Kind::Removed, name, "", std::move(log.pendingKept)});
    log.pendingKept.clear();
}

void StorageFaults::CutPower() {
    // The contents first, through descriptors that reach the files whatever their names.
    for (auto& [key, snapshot] : snapshots_) {
        // Emptied first, so that nothing remains past the old end when the file has grown since.
        if (snapshot->bytes && ::ftruncate(snapshot->fd, 0) == 0) {
            [[maybe_unused]] const ssize_t put =
                ::pwrite(snapshot->fd, snapshot->bytes->data(), snapshot->bytes->size(), 0);
        }
    }
    // Then every folder's entries as its last flush left them, the latest change undone first.
    for (auto& [key, log] : folders_) {
        // Backwards, because later changes build on earlier ones: for a.tmp made and then renamed
        // over a, the new file goes back to a.tmp, the old one returns to a, and only then is
        // a.tmp removed.
        for (auto change = log->changes.rbegin(); change != log->changes.rend(); ++change) {
            const char* name = change->name.c_str();
            switch (change->kind) {
                case FolderChange::Kind::Made:
                    ::unlinkat(log->fd, name, 0);
                    break;
                case FolderChange::Kind::Renamed:
                    ::renameat(log->fd, name, log->fd, change->from.c_str());
                    // After the new file has been moved off the name; the other way round, this
                    // rename would replace it.
                    if (!change->kept.empty()) {
                        ::renameat(log->fd, change->kept.c_str(), log->fd, name);
                    }
                    break;
                case FolderChange::Kind::Removed:
                    if (!change->kept.empty()) {
                        ::renameat(log->fd, change->kept.c_str(), log->fd, name);
                    }
                    break;
            }
        }
        log->changes.clear();
    }
}

void InstallStorageFaults(StorageFaults* faults) {
    installed = faults;
}

void SeamStep(StorageStep step) {
    if (installed != nullptr) {
        installed->Step(step);
    }
}

// Sets errno as a failing system call would, so the caller can treat both alike; 0 means the real
// call should go ahead.
int SeamCallError(StorageCall call) {
    if (installed == nullptr) {
        return 0;
    }
    const int error = installed->Call(call);
    if (error != 0) {
        errno = error;
    }
    return error;
}

void SeamNameFile(int fd, StorageFileId file) {
    if (installed != nullptr) {
        struct stat status {};
        if (::fstat(fd, &status) == 0) {
            installed->NameFile(status.st_ino, file);
        }
    }
}

// The caller must write no more than the size returned, or the stop would come past the chosen
// byte.
std::size_t SeamWriting(int fd, std::size_t size) {
    return installed != nullptr ? installed->Writing(fd, size) : size;
}

void SeamWrote(int fd, std::size_t size) {
    if (installed != nullptr) {
        installed->Wrote(fd, size);
    }
}

void SeamChanging(int fd) {
    if (installed != nullptr) {
        installed->Changing(fd);
    }
}

void SeamFlushed(int fd) {
    if (installed != nullptr) {
        installed->Flushed(fd);
    }
}

void SeamFolderFlushed(int folderFd) {
    if (installed != nullptr) {
        installed->FolderFlushed(folderFd);
    }
}

void SeamEntryMade(int folderFd, const std::string& name) {
    if (installed != nullptr) {
        installed->EntryMade(folderFd, name);
    }
}

// Must come before the rename, while the old file still has its name.
void SeamReplacing(int folderFd, const std::string& from, const std::string& to) {
    if (installed != nullptr) {
        installed->Replacing(folderFd, from, to);
    }
}

void SeamRenamed(int folderFd, const std::string& from, const std::string& to) {
    if (installed != nullptr) {
        installed->Renamed(folderFd, from, to);
    }
}

void SeamRemoving(int folderFd, const std::string& name) {
    if (installed != nullptr) {
        installed->Removing(folderFd, name);
    }
}

// Needs the same folder as SeamRemoving, since the kept name waits in that folder's log.
void SeamRemoved(int folderFd, const std::string& name) {
    if (installed != nullptr) {
        installed->Removed(folderFd, name);
    }
}

}  // namespace videoklub
