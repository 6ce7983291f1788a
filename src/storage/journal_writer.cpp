#include "storage/journal_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "storage/data_file_names.h"
#include "storage/descriptors.h"
#include "storage/fault_seam.h"

namespace videoklub {
namespace {

// An entry goes to the file in writes of about this size.
constexpr std::size_t PieceBuffer = std::size_t{1} << 20;
constexpr std::string_view NewJournalSuffix = ".new";

}  // namespace

SessionJournal::SessionJournal(std::string folder) : shownFolder_(std::move(folder)) {}

SessionJournal::~SessionJournal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

const Folder& SessionJournal::JournalFolder() {
    if (folder_ != nullptr) {
        return *folder_;
    }
    if (!ownFolder_) {
        ownFolder_ = Folder::Open(shownFolder_);
    }
    return *ownFolder_;
}

std::string SessionJournal::Path() const {
    return PathInFolder(shownFolder_, JournalFileName);
}

void SessionJournal::Begin(const FileIdentity& films, const FileIdentity& members) {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    films_ = films;
    members_ = members;
    begun_ = true;
    created_ = false;
    failed_ = false;
    failure_.clear();
    entries_ = 0;
    roomEnd_ = 0;
    roomFailure_ = 0;
    Create();
}

bool SessionJournal::Resume(const JournalFound& found) {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    begun_ = true;
    created_ = true;
    failed_ = false;
    failure_.clear();
    films_ = found.films;
    members_ = found.members;
    headerChecksum_ = found.headerChecksum;
    entries_ = found.entries.size();
    length_ = found.wholeLength;
    roomEnd_ = 0;
    roomFailure_ = 0;
    commandBytes_ = 0;
    for (const JournalFound::Entry& entry : found.entries) {
        if (entry.kind == JournalEntryKind::Command) {
            commandBytes_ += EntryHeadSize + entry.payload.size() + EntryTailSize;
        }
    }
    const int fd = JournalFolder().OpenOwnFile(std::string(JournalFileName), O_RDWR);
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    fd_ = fd;
    SeamNameFile(fd_, JournalFileId);
    // A journal an earlier program made wider than both files are is narrowed to them.
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && (status.st_mode & 0777 & ~SharedBits()) != 0) {
        [[maybe_unused]] const int narrowed = ::fchmod(fd_, status.st_mode & 0777 & SharedBits());
    }
    SeamChanging(fd_);
    // A torn last entry goes, so the next entry follows the last whole one.
    if (::ftruncate(fd_, static_cast<off_t>(found.wholeLength)) != 0 ||
        ::lseek(fd_, 0, SEEK_END) < 0 || !FlushData(fd_)) {
        Fail(errno);
        return false;
    }
    return true;
}

bool SessionJournal::Append(JournalEntryKind kind, std::span<const std::uint8_t> payload) {
    return AppendInPieces(kind, payload.size(), [&](const PayloadSink& put) { put(payload); });
}

bool SessionJournal::AppendInPieces(JournalEntryKind kind, std::uint64_t size,
                                    const std::function<void(const PayloadSink&)>& produce) {
    if (!begun_ || failed_ || fd_ < 0) {
        return false;
    }
    const std::uint64_t entryBytes = EntryHeadSize + size + EntryTailSize;
    const bool command = kind == JournalEntryKind::Command;
    if (size > MostEntryPayload || length_ + entryBytes > JournalRoom(DataFileBytes()) ||
        (command && commandBytes_ + entryBytes > MostCommandBytes)) {
        Fail(EFBIG);
        return false;
    }
    JournalEntryFrame frame(headerChecksum_, entries_, static_cast<std::uint8_t>(kind),
                            static_cast<std::uint32_t>(size));
    std::vector<std::uint8_t> buffer;
    buffer.reserve(std::min<std::uint64_t>(size, PieceBuffer) + EntryHeadSize + EntryTailSize);
    buffer.insert(buffer.end(), frame.Head().begin(), frame.Head().end());
    std::uint64_t handed = 0;
    bool written = true;
    const auto flush = [&] {
        written = written && WriteAll(fd_, buffer.data(), buffer.size());
        buffer.clear();
    };
    produce([&](std::span<const std::uint8_t> piece) {
        frame.AddPayload(piece);
        handed += piece.size();
        buffer.insert(buffer.end(), piece.begin(), piece.end());
        if (buffer.size() >= PieceBuffer) {
            flush();
        }
    });
    if (handed != size) {
        Fail(EINVAL);
        return false;
    }
    const auto tail = frame.Tail();
    buffer.insert(buffer.end(), tail.begin(), tail.end());
    flush();
    if (written) {
        SeamStep(StorageStep::FlushJournalEntry);
    }
    if (!written || !FlushData(fd_)) {
        // What was written of the entry goes again, so a torn entry takes no room the saves
        // need.
        const int error = errno;
        if (::ftruncate(fd_, static_cast<off_t>(length_)) == 0) {
            FlushData(fd_);
        }
        Fail(error);
        return false;
    }
    ++entries_;
    length_ += entryBytes;
    commandBytes_ += command ? entryBytes : 0;
    return true;
}

bool SessionJournal::KeepRoom(std::uint64_t bytes) {
    if (!begun_ || failed_ || fd_ < 0) {
        return false;
    }
    const std::uint64_t end = length_ + bytes;
    if (end <= roomEnd_) {
        return true;
    }
    // The blocks are the file's from now on, but its length stays that of its entries: a
    // reader never sees the room.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(length_),
                    static_cast<off_t>(bytes)) != 0) {
        roomFailure_ = errno;
        return false;
    }
    roomEnd_ = end;
    roomFailure_ = 0;
    return true;
}

void SessionJournal::GiveBackRoom(std::uint64_t bytes) {
    if (!begun_ || failed_ || fd_ < 0 || roomEnd_ <= length_ + bytes) {
        return;
    }
    // Only the blocks behind the room kept go: the kept room stays the file's, never given up
    // for a moment and never cleared again (a file system in memory clears every block it
    // gives). Some file systems free nothing behind a file's length this way, and say so only
    // in its count of blocks.
    const std::uint64_t kept = length_ + bytes;
    struct stat before {};
    struct stat after {};
    if (::fstat(fd_, &before) == 0 &&
        ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(kept),
                    static_cast<off_t>(roomEnd_ - kept)) == 0 &&
        ::fstat(fd_, &after) == 0 && after.st_blocks < before.st_blocks) {
        roomEnd_ = kept;
        return;
    }
    // Elsewhere: cut at its length, the file lets the blocks behind it go, and the room kept
    // is taken again.
    if (::ftruncate(fd_, static_cast<off_t>(length_)) == 0) {
        roomEnd_ = length_;
        KeepRoom(bytes);
    }
}

bool SessionJournal::CutBack(const Mark& mark) {
    if (!begun_ || failed_ || fd_ < 0) {
        return false;
    }
    SeamChanging(fd_);
    if (::ftruncate(fd_, static_cast<off_t>(mark.length)) != 0 || ::lseek(fd_, 0, SEEK_END) < 0 ||
        !FlushData(fd_)) {
        Fail(errno);
        return false;
    }
    length_ = mark.length;
    entries_ = mark.entries;
    commandBytes_ = mark.commandBytes;
    roomEnd_ = length_;  // a cut gives the room behind it back
    return true;
}

mode_t SessionJournal::SharedBits() const {
    mode_t bits = 0666;
    for (const Folder* folder : {folder_, other_}) {
        if (folder != nullptr) {
            if (const auto data = folder->DataFileStatus()) {
                bits &= data->st_mode;
            }
        }
    }
    return bits;
}

std::uint64_t SessionJournal::DataFileBytes() const {
    std::uint64_t bytes = 0;
    for (const Folder* folder : {folder_, other_}) {
        if (folder != nullptr) {
            if (const auto data = folder->DataFileStatus()) {
                bytes += static_cast<std::uint64_t>(data->st_size);
            }
        }
    }
    return bytes;
}

bool SessionJournal::Create() {
    const Folder& folder = JournalFolder();
    if (!folder.Valid()) {
        Fail(folder.OpenError());
        return false;
    }
    const std::string entry(JournalFileName);
    const std::string fresh = entry + std::string(NewJournalSuffix);
    // A file of that name is left from a program that ended while it made its journal: with
    // the data files claimed, no other program is making one now.
    folder.Remove(fresh);
    // The journal holds what the data files hold: it gets the member file's owner and group,
    // as a save gives a new data file the old one's, and only the permission bits both files
    // have, from the moment it is made, so no one who may not read the film file opens it.
    SeamStep(StorageStep::MakeJournal);
    const int fd = folder.CreateOwnFile(fresh, SharedBits());
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    SeamNameFile(fd, JournalFileId);
    const std::vector<std::uint8_t> header = EncodeJournalHeader(films_, members_);
    headerChecksum_ = DecodeJournalHeader(header)->checksum;
    const bool headerWritten = WriteAll(fd, header.data(), header.size());
    if (headerWritten) {
        SeamStep(StorageStep::FlushJournalHeader);
    }
    if (!headerWritten || !FlushData(fd)) {
        const int error = errno;
        ::close(fd);
        folder.Remove(fresh);
        Fail(error);
        return false;
    }
    SeamStep(StorageStep::PutJournalInPlace);
    // A journal that waits under the name is never replaced: only the start that applied it
    // or set it aside on purpose removes it, and with the data files claimed no other program
    // puts one there meanwhile.
    struct stat waiting {};
    const bool there = folder.StatusOf(entry, waiting);
    if (const int error = there ? EEXIST : errno; there || error != ENOENT) {
        ::close(fd);
        folder.Remove(fresh);
        Fail(error);
        return false;
    }
    if (const int error = folder.Rename(fresh, entry); error != 0) {
        ::close(fd);
        folder.Remove(fresh);
        Fail(error);
        return false;
    }
    fd_ = fd;
    created_ = true;
    length_ = header.size();
    commandBytes_ = 0;
    SeamStep(StorageStep::SyncFolderAfterJournal);
    if (const int error = folder.Sync(); error != 0) {
        Fail(error);
        return false;
    }
    return true;
}

void SessionJournal::Fail(int systemError) {
    failed_ = true;
    failureError_ = systemError;
    failure_ = SystemErrorText(systemError);
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

void SessionJournal::Remove() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    if (created_) {
        const Folder& folder = JournalFolder();
        SeamStep(StorageStep::RemoveJournal);
        folder.Remove(std::string(JournalFileName));
        SeamStep(StorageStep::SyncFolderAfterRemove);
        folder.Sync();
    }
    created_ = false;
    begun_ = false;
}

}  // namespace videoklub
