#include "storage/record_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>
#include <utility>

#include "base/stops.h"
#include "storage/data_file_names.h"
#include "storage/fault_seam.h"
#include "storage/file_claim.h"
#include "storage/folder_paths.h"
#include "storage/save_target.h"
#include "storage/storage_stops.h"

namespace videoklub {
namespace {

struct SystemErrorEntry {
    int systemError;
    int number;
};

// The one table from the system's error codes to the error numbers of the I/O-error stop.
constexpr std::array SystemErrorTable{
    SystemErrorEntry{ENOENT, FileNotFoundError},
    SystemErrorEntry{ENOTDIR, PathNotFoundError},
    SystemErrorEntry{ENAMETOOLONG, PathNotFoundError},
    SystemErrorEntry{ELOOP, PathNotFoundError},
    SystemErrorEntry{EMFILE, TooManyOpenFilesError},
    SystemErrorEntry{ENFILE, TooManyOpenFilesError},
    SystemErrorEntry{EACCES, AccessDeniedError},
    SystemErrorEntry{EPERM, AccessDeniedError},
    SystemErrorEntry{EISDIR, AccessDeniedError},
    SystemErrorEntry{ETXTBSY, AccessDeniedError},
    SystemErrorEntry{EBUSY, AccessDeniedError},
    SystemErrorEntry{ENOMEM, NotEnoughMemoryError},
    SystemErrorEntry{EFBIG, IncompleteWriteError},
    SystemErrorEntry{ENOSPC, IncompleteWriteError},
    SystemErrorEntry{EDQUOT, IncompleteWriteError},
    SystemErrorEntry{EBADF, FileNotOpenError},
    SystemErrorEntry{EROFS, WriteProtectedError},
    SystemErrorEntry{ENXIO, UnknownUnitError},
    SystemErrorEntry{ENODEV, UnknownUnitError},
    SystemErrorEntry{ENOMEDIUM, DriveNotReadyError},
    SystemErrorEntry{ESTALE, DriveNotReadyError},
    SystemErrorEntry{ETIMEDOUT, DriveNotReadyError},
    SystemErrorEntry{ENOTCONN, DriveNotReadyError},
    SystemErrorEntry{ESPIPE, SeekError},
    SystemErrorEntry{EOVERFLOW, SeekError},
    SystemErrorEntry{EIO, HardwareFailureError},
};

// A new file gets read and write permission for everyone, less the process's umask, as any
// file the operator creates.
constexpr mode_t NewFileMode = 0666;
constexpr mode_t PrivateFileMode = 0600;
constexpr mode_t PermissionBits = 07777;
// How many names a save tries for its temporary file before it gives up.
constexpr int TemporaryNameAttempts = 100;
// About this many bytes of records go through one system call: enough that the system calls
// cost little beside the copying (the file system also keeps fewer, larger pieces of a file
// written this way, which flush faster), and little beside the 85 MB of a full member file.
constexpr std::size_t BufferBytes = std::size_t{1024} * 1024;

bool OneOf(int error, std::initializer_list<int> errors) {
    return std::find(errors.begin(), errors.end(), error) != errors.end();
}

// Whether the disk holding the open file has room for `bytes` more of it. The blocks are
// reserved where the file system can do so (they are the file's from then on, so writing
// them cannot run out of room); elsewhere the free room is compared.
bool ReserveRoom(int fd, std::uint64_t fileSize, std::uint64_t bytes) {
    if (bytes == 0) {
        return true;
    }
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
        return true;
    }
    if (OneOf(errno, {ENOSPC, EDQUOT})) {
        return false;
    }
    struct statvfs disk {};
    if (bytes <= fileSize || ::fstatvfs(fd, &disk) != 0) {
        return true;
    }
    // The super-user may also take the blocks held back for it.
    const std::uint64_t freeBlocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    return freeBlocks * disk.f_frsize >= bytes - fileSize;
}

// How much is written before the disk is asked to start on it.
constexpr std::uint64_t WritebackPiece = std::uint64_t{4} << 20;

// Whether newSize bytes stay within the process's file size limit.
bool WithinSizeLimit(std::uint64_t newSize) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           newSize <= limit.rlim_cur;
}

}  // namespace

int IoErrorNumber(int systemError) {
    for (const SystemErrorEntry& entry : SystemErrorTable) {
        if (entry.systemError == systemError) {
            return entry.number;
        }
    }
    return HardwareFailureError;
}

RecordFile::RecordFile(std::size_t recordSize, std::uint16_t fileId, FileAccess access)
    : recordSize_(recordSize), fileId_(fileId), access_(access) {}

RecordFile::~RecordFile() {
    Abandon();
}

void RecordFile::Bind(std::string name, FileClaim* claim) {
    Abandon();
    // The same file bound again (a save after its load) keeps the size it was loaded with.
    if (name != name_ || claim != claim_) {
        loadedSize_.reset();
    }
    name_ = std::move(name);
    claim_ = claim;
}

void RecordFile::OpenForReading() {
    Abandon();
    writing_ = false;
    recordsRead_ = 0;
    writeRefusal_ = 0;
    passing_.emplace();
    readToEnd_ = false;
    loadedIdentity_.reset();
    const int openFlags =
        (access_ == FileAccess::ReadOnly ? O_RDONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK;
    if (claim_ != nullptr && claim_->Held()) {
        // The very file the start claimed, whatever its name leads to by now. The load takes
        // the file's identity from this opening on (the seam's IdentifyOpen).
        fd_ = SeamCallError(StorageCall::IdentifyOpen) != 0 ? -1 : claim_->Reopen(openFlags);
        if (fd_ < 0) {
            FailWithSystemError(OpenForReadingStep, errno);
        }
        NoteLoadedSize();
        AllocateBuffer(OpenForReadingStep);
        return;
    }
    struct stat status {};
    if (!FindTarget(status)) {
        Fail(OpenForReadingStep, FileNotFoundError);
    }
    // Only an ordinary file is opened: reading a FIFO would wait for a writer that never
    // comes, and opening a device may already do something to it.
    if (!S_ISREG(status.st_mode)) {
        Fail(OpenForReadingStep, AccessDeniedError);
    }
    IdentityScope scope(folder_.Identity());
    fd_ = SeamCallError(StorageCall::IdentifyOpen) != 0 ? -1 : ReopenFile(target_.Get(), openFlags);
    if (fd_ < 0) {
        FailWithSystemError(OpenForReadingStep, errno);
    }
    NoteLoadedSize();
    if (access_ == FileAccess::ReadOnly) {
        // Asked of the file itself, never by opening it for writing.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) != 0) {
            writeRefusal_ = IoErrorNumber(errno);
        }
    }
    target_.Reset();
    folder_ = Folder();
    AllocateBuffer(OpenForReadingStep);
}

bool RecordFile::FindTarget(struct stat& old) {
    const bool reading = !writing_;
    const std::uint16_t step = reading ? OpenForReadingStep : CreateStep;
    if (claim_ != nullptr && claim_->Held()) {
        // A link changed or a folder swapped since the start: the save would go elsewhere. A
        // file deleted from where the start found it is made anew there, as a save makes a
        // missing file.
        switch (claim_->WhereNameLeads(name_)) {
            case FileClaim::NameNow::LeadsHere:
                break;
            case FileClaim::NameNow::Deleted:
                targetGone_ = !reading;
                break;
            case FileClaim::NameNow::Nowhere:
                Fail(step, AccessDeniedError, 0, StorageCause::LeadsNowhere);
            case FileClaim::NameNow::Elsewhere:
                Fail(step, AccessDeniedError, 0, StorageCause::LeadsElsewhere);
        }
        const Folder& claimed = claim_->DataFolder();
        UniqueFd fd(::dup(claimed.Fd()));
        if (!fd.Valid()) {
            FailWithSystemError(step, errno);
        }
        folder_ = Folder(std::move(fd), claimed.Readable(), claimed.Status(), claimed.Identity());
        entry_ = claim_->Entry();
        old = claim_->FileStatus();
        return true;
    }
    const Folder dataFolder = Folder::OpenDataFolderOf(name_);
    if (!dataFolder.Valid()) {
        FailWithSystemError(step, errno);
    }
    const FolderIdentity& identity = dataFolder.Identity();
    IdentityScope scope(identity);
    PathEnd end;
    const int error = FollowName(dataFolder.Fd(), SplitPath(name_).second, identity, end);
    if (error == LinkRefused) {
        Fail(step, AccessDeniedError, 0, StorageCause::LinkNotFollowed);
    }
    if (error != 0) {
        FailWithSystemError(step, error);
    }
    folder_ = Folder(std::move(end.folder), end.folderReadable, end.folderStatus, identity);
    entry_ = std::move(end.entry);
    target_ = std::move(end.file);
    old = end.fileStatus;
    return target_.Valid();
}

void RecordFile::Create(std::uint64_t newSize, OldFileKeeper keepOld) {
    Abandon();
    writing_ = true;
    if (access_ == FileAccess::ReadOnly) {
        Fail(CreateStep, AccessDeniedError);
    }
    struct stat old {};
    keepOldMode_ = FindTarget(old);
    IdentityScope scope(folder_.Identity());
    if (keepOldMode_) {
        // A FIFO, a device or a directory is never emptied, nor replaced by a file.
        if (!S_ISREG(old.st_mode)) {
            Fail(CreateStep, AccessDeniedError);
        }
        // Emptying a write-protected file is refused, though the new file could replace it.
        const int path = target_.Valid() ? target_.Get() : claim_->FileFd();
        const std::string self = "/proc/self/fd/" + std::to_string(path);
        if (::faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) != 0) {
            FailWithSystemError(CreateStep, errno);
        }
        oldMode_ = old.st_mode & PermissionBits;
        oldFile_ = OldFile{path, loadedSize_.value_or(static_cast<std::uint64_t>(old.st_size))};
    }
    if (!WithinSizeLimit(newSize)) {
        Fail(CreateStep, IncompleteWriteError);
    }
    SeamStep(StorageStep::BeginSave);
    // A new file would cut the other names of the file loose from it.
    if (keepOldMode_ && old.st_nlink > 1) {
        OpenInPlace(newSize);
    } else if (!OpenTemporary(keepOldMode_ ? &old : nullptr, newSize)) {
        OpenInPlace(newSize);
    }
    keepOld_ = keepOldMode_ ? std::move(keepOld) : OldFileKeeper{};
    // Written in place, the old contents are gone with the first write; replaced, they stay
    // until the rename. The keeper reads the very file the save writes over, through the
    // descriptor the save holds, with the folder's identity.
    if (keepOld_ && inPlace_) {
        keepOld_(OldFile{fd_, oldFile_.loadedSize}, false);
    }
    bytesWritten_ = 0;
    writebackFrom_ = 0;
    passing_.emplace();
    AllocateBuffer(CreateStep);
}

bool RecordFile::OpenTemporary(const struct stat* old, std::uint64_t newSize) {
    // The temporary file lies beside the old one, so the rename that replaces it stays within
    // one file system; its name, starting with a dot, never matches the data file's name, and
    // its random part is new at every attempt, so a name someone else took costs one more try.
    SeamStep(StorageStep::MakeTemporary);
    int fd = -1;
    int lastError = EEXIST;
    for (int attempt = 0; attempt < TemporaryNameAttempts && lastError == EEXIST; ++attempt) {
        std::string candidate = TemporaryEntryName(entry_, ::getpid());
        // While it is written the new file is the owner's alone; it takes the old file's bits
        // only when it is whole, so a private file is never readable by others on the way.
        fd = ::openat(folder_.Fd(), candidate.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      old != nullptr ? PrivateFileMode : NewFileMode);
        if (fd >= 0) {
            SeamEntryMade(folder_.Fd(), candidate);
            SeamNameFile(fd, fileId_);
            temporaryEntry_ = std::move(candidate);
            break;
        }
        lastError = errno;
    }
    if (fd < 0) {
        // A folder that takes no new file can still have its file written in place.
        if (old != nullptr && !targetGone_ && OneOf(lastError, {EACCES, EPERM, ENOSPC, EDQUOT})) {
            return false;
        }
        FailWithSystemError(CreateStep, lastError);
    }
    fd_ = fd;
    if (old == nullptr) {
        return true;
    }
    struct stat made {};
    const bool sameOwners =
        ::fstat(fd, &made) == 0 && made.st_uid == old->st_uid && made.st_gid == old->st_gid;
    // Only the super-user can give a file to another owner, and only to a group the saving
    // user belongs to; a file that cannot be given both stays the one it is.
    const bool ownersKept = sameOwners || ::fchown(fd, old->st_uid, old->st_gid) == 0;
    const bool room = (ownersKept || targetGone_) && ReserveRoom(fd, 0, newSize);
    if (ownersKept && room) {
        return true;
    }
    if (targetGone_) {
        // A deleted file has no old contents to write over: the new file is all there is.
        if (!room) {
            Fail(CreateStep, IncompleteWriteError);
        }
        return true;
    }
    DropTemporary();
    return false;
}

void RecordFile::OpenInPlace(std::uint64_t newSize) {
    // The file found and checked, opened through its own descriptor: never another one that
    // has taken its name meanwhile.
    SeamStep(StorageStep::OpenInPlace);
    const int fd = target_.Valid() ? ReopenFile(target_.Get(), O_RDWR | O_NOCTTY | O_NONBLOCK)
                                   : claim_->Reopen(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        FailWithSystemError(CreateStep, errno);
    }
    fd_ = fd;
    SeamNameFile(fd_, fileId_);
    inPlace_ = true;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        Fail(CreateStep, AccessDeniedError);
    }
    if (!ReserveRoom(fd, static_cast<std::uint64_t>(status.st_size), newSize)) {
        Fail(CreateStep, IncompleteWriteError);
    }
    inPlaceMark_ = std::max<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), newSize) + 1;
    inPlaceMark_ += inPlaceMark_ % recordSize_ == 0 ? 1 : 0;
}

void RecordFile::MarkInPlace() {
    // Until the save is whole the file's length is no whole number of records, on the disk
    // before the first record goes over the old ones, so that a save cut short is never taken
    // for a whole file, journal or none: a load, the export and the check refuse a member file
    // that ends inside a record. The cut to the new length at the end takes the mark away.
    SeamChanging(fd_);
    if (::ftruncate(fd_, static_cast<off_t>(inPlaceMark_)) != 0 || !FlushData(fd_)) {
        FailWithSystemError(WriteStep, errno);
    }
    inPlaceMark_ = 0;
}

bool RecordFile::AtEnd() {
    RequireOpen(EndTestStep);
    if (writing_) {
        return true;  // a file written anew grows only at its end
    }
    // The position is at or past the end exactly when nothing is left to read from it.
    return bufferStart_ == bufferEnd_ && !FillBuffer(EndTestStep);
}

void RecordFile::Read(std::span<std::uint8_t> record) {
    if (!ReadWhole(record)) {
        Fail(ReadStep, ShortReadError);
    }
}

bool RecordFile::ReadWhole(std::span<std::uint8_t> record) {
    RequireOpen(ReadStep);
    if (writing_) {
        Fail(ReadStep, ShortReadError);  // a file written anew stands at its end
    }
    std::size_t got = 0;
    while (got < record.size()) {
        if (bufferStart_ == bufferEnd_ && !FillBuffer(ReadStep)) {
            return false;
        }
        const std::size_t n = std::min(record.size() - got, bufferEnd_ - bufferStart_);
        std::memcpy(record.data() + got, buffer_.get() + bufferStart_, n);
        bufferStart_ += n;
        got += n;
    }
    ++recordsRead_;
    return true;
}

std::span<const std::uint8_t> RecordFile::ReadInPlace() {
    const std::span<const std::uint8_t> record = ReadWholeInPlace();
    if (record.empty()) {
        Fail(ReadStep, ShortReadError);
    }
    return record;
}

std::span<const std::uint8_t> RecordFile::ReadWholeInPlace() {
    RequireOpen(ReadStep);
    if (!writing_ && (bufferStart_ != bufferEnd_ || FillBuffer(ReadStep)) &&
        bufferEnd_ - bufferStart_ >= recordSize_) {
        const std::span<const std::uint8_t> record(buffer_.get() + bufferStart_, recordSize_);
        bufferStart_ += recordSize_;
        ++recordsRead_;
        return record;
    }
    if (joined_ == nullptr) {
        joined_ = std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_);
    }
    const std::span<std::uint8_t> record(joined_.get(), recordSize_);
    if (!ReadWhole(record)) {
        return {};
    }
    return record;
}

void RecordFile::ReadRest() {
    RequireOpen(ReadStep);
    if (writing_) {
        return;  // a file written anew stands at its end
    }
    bufferStart_ = bufferEnd_;
    while (!readToEnd_ && FillBuffer(ReadStep)) {
        bufferStart_ = bufferEnd_;
    }
}

bool RecordFile::FillBuffer(std::uint16_t step) {
    for (;;) {
        // Each read of a load passes its bytes to the file's identity (the seam's IdentifyRead).
        const ssize_t n = passing_ && SeamCallError(StorageCall::IdentifyRead) != 0
                              ? -1
                              : ::read(fd_, buffer_.get(), bufferSize_);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailWithSystemError(step, errno);
        }
        bufferStart_ = 0;
        bufferEnd_ = static_cast<std::size_t>(n);
        if (n == 0) {
            readToEnd_ = true;
            return false;
        }
        // The identity is taken as the bytes come, so the file is never read a second time.
        if (passing_) {
            passing_->Add(std::span<const std::uint8_t>(buffer_.get(), bufferEnd_));
        }
        return true;
    }
}

void RecordFile::Write(std::span<const std::uint8_t> record) {
    RequireOpen(WriteStep);
    if (!writing_) {
        // Into a file opened for reading the record goes straight to the position, over what
        // was read ahead; the bytes behind it are read again when asked for.
        const auto readAhead = static_cast<off_t>(bufferEnd_ - bufferStart_);
        if (::lseek(fd_, -readAhead, SEEK_CUR) < 0) {
            FailWithSystemError(WriteStep, errno);
        }
        bufferStart_ = bufferEnd_ = 0;
        // The file no longer holds the bytes read from it.
        passing_.reset();
        WriteBytes(record.data(), record.size());
        return;
    }
    std::size_t put = 0;
    while (put < record.size()) {
        if (bufferEnd_ == bufferSize_) {
            FlushBuffer();
        }
        const std::size_t n = std::min(record.size() - put, bufferSize_ - bufferEnd_);
        std::memcpy(buffer_.get() + bufferEnd_, record.data() + put, n);
        bufferEnd_ += n;
        put += n;
    }
}

std::span<std::uint8_t> RecordFile::NextRecordRoom() {
    RequireOpen(WriteStep);
    if (writing_) {
        // The buffer holds whole records, so a record never lies across two of its fillings.
        if (bufferSize_ - bufferEnd_ < recordSize_) {
            FlushBuffer();
        }
        return {buffer_.get() + bufferEnd_, recordSize_};
    }
    if (joined_ == nullptr) {
        joined_ = std::make_unique_for_overwrite<std::uint8_t[]>(recordSize_);
    }
    return {joined_.get(), recordSize_};
}

void RecordFile::WriteNextRecord() {
    if (writing_) {
        bufferEnd_ += recordSize_;
        return;
    }
    Write(std::span<const std::uint8_t>(joined_.get(), recordSize_));
}

void RecordFile::FlushBuffer() {
    // The hash of the new contents is taken as they go to the file: nothing is encoded twice.
    if (passing_) {
        passing_->Add(std::span<const std::uint8_t>(buffer_.get(), bufferEnd_));
    }
    WriteBytes(buffer_.get(), bufferEnd_);
    bufferEnd_ = 0;
}

void RecordFile::WriteBytes(const std::uint8_t* bytes, std::size_t size) {
    if (writing_ && inPlace_ && inPlaceMark_ != 0) {
        MarkInPlace();
    }
    std::size_t put = 0;
    const bool whole = WriteAll(fd_, bytes, size, &put);
    bytesWritten_ += put;
    if (!whole) {
        FailWithSystemError(WriteStep, errno);
    }
    StartWriteback();
}

void RecordFile::StartWriteback() {
    // The disk starts on what is written while the rest is still being encoded, so the flush
    // at the end waits for little more than the last piece. It promises nothing: only the
    // flush makes the file durable.
    if (bytesWritten_ - writebackFrom_ < WritebackPiece) {
        return;
    }
    // Pages already on their way are passed over, so the whole file costs no more than the
    // new piece.
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = bytesWritten_;
}

void RecordFile::AllocateBuffer(std::uint16_t step) {
    bufferStart_ = bufferEnd_ = 0;
    if (buffer_ != nullptr) {
        return;
    }
    // With too little memory left for the full buffer, the file goes record by record.
    const std::size_t fullSize = std::max<std::size_t>(1, BufferBytes / recordSize_) * recordSize_;
    for (const std::size_t size : {fullSize, recordSize_}) {
        try {
            const AllocationMayFail smallerWillDo;
            // Left uninitialised: only the bytes a load or a save puts in it take up memory.
            buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            bufferSize_ = size;
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    Fail(step, NotEnoughMemoryError);
}

void RecordFile::Close() {
    RequireOpen(CloseStep);
    if (writing_ && inPlace_) {
        FinishInPlace();
        return;
    }
    if (writing_) {
        if (!newFileWhole_) {
            MakeWhole();
        }
        PutInPlace();
        return;
    }
    const int fd = std::exchange(fd_, -1);
    if (passing_ && readToEnd_) {
        loadedIdentity_ = IdentityOf(openedStatus_, passing_->Value());
    }
    if (::close(fd) != 0 && errno != EINTR) {
        FailWithSystemError(CloseStep, errno);
    }
}

void RecordFile::MakeWhole() {
    RequireOpen(CloseStep);
    if (!writing_) {
        return;
    }
    FlushBuffer();
    if (inPlace_ || newFileWhole_) {
        return;  // a file written in place is cut and flushed by Close
    }
    SeamStep(StorageStep::FlushNewFile);
    // EINVAL: a file system that has no flush of its own for a file; the data is written.
    if (!FlushFile(fd_)) {
        FailWithSystemError(FlushStep, errno);
    }
    // A file system that keeps no permission bits (a FAT stick) cannot be given the old ones;
    // the contents matter more than the bits there.
    SeamStep(StorageStep::KeepMode);
    if (keepOldMode_ && ::fchmod(fd_, oldMode_) != 0 && errno != EPERM && errno != ENOTSUP) {
        FailWithSystemError(KeepModeStep, errno);
    }
    newFileWhole_ = true;
}

FileContents RecordFile::WrittenContents() const {
    return passing_ ? passing_->Value() : FileContents{};
}

void RecordFile::PutInPlace() {
    // The claim goes on with the new file once it is in place.
    UniqueFd kept(claim_ != nullptr && claim_->Held() ? ::dup(fd_) : -1);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        FailWithSystemError(CloseStep, errno);
    }
    {
        IdentityScope scope(folder_.Identity());
        // The old file as the save holds it, whatever has taken its name since.
        SeamStep(StorageStep::KeepOldFile);
        const std::optional<std::string> keptLink =
            keepOld_ ? keepOld_(oldFile_, true) : std::nullopt;
        SeamStep(StorageStep::ReplaceOldFile);
        if (const int error = folder_.Rename(temporaryEntry_, entry_); error != 0) {
            if (keptLink) {
                ::unlink(keptLink->c_str());
            }
            FailWithSystemError(ReplaceStep, error);
        }
    }
    temporaryEntry_.clear();
    writing_ = false;
    loadedSize_ = bytesWritten_;  // the file is what this save wrote
    if (kept.Valid()) {
        claim_->Replaced(kept.Release());
    }
    // The new file is in place by now; a failure to flush its directory is still reported,
    // since the operator cannot rely on the save surviving a power failure. EINVAL, EROFS: a
    // file system that cannot flush a directory.
    SeamStep(StorageStep::SyncFolderAfterReplace);
    if (const int error = folder_.Sync(); error != 0) {
        FailWithSystemError(SyncDirectoryStep, error);
    }
    folder_ = Folder();
    target_.Reset();
}

void RecordFile::FinishInPlace() {
    FlushBuffer();
    // What is left of longer old contents goes.
    SeamStep(StorageStep::CutToLength);
    SeamChanging(fd_);
    if (::ftruncate(fd_, static_cast<off_t>(bytesWritten_)) != 0) {
        FailWithSystemError(CutToLengthStep, errno);
    }
    SeamStep(StorageStep::FlushInPlace);
    if (!FlushFile(fd_)) {
        FailWithSystemError(FlushStep, errno);
    }
    writing_ = false;
    inPlace_ = false;
    loadedSize_ = bytesWritten_;
    folder_ = Folder();
    target_.Reset();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        FailWithSystemError(CloseStep, errno);
    }
}

void RecordFile::NoteLoadedSize() {
    struct stat status {};
    if (::fstat(fd_, &status) == 0) {
        loadedSize_ = static_cast<std::uint64_t>(status.st_size);
        openedStatus_ = status;
    } else {
        passing_.reset();  // a file of no known place has no identity
    }
}

void RecordFile::RequireOpen(std::uint16_t step) {
    if (fd_ < 0) {
        Fail(step, FileNotOpenError);
    }
}

void RecordFile::DropTemporary() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    if (!temporaryEntry_.empty()) {
        folder_.Remove(temporaryEntry_);
        temporaryEntry_.clear();
    }
}

void RecordFile::Abandon() {
    DropTemporary();
    folder_ = Folder();
    target_.Reset();
    writing_ = false;
    inPlace_ = false;
    targetGone_ = false;
    newFileWhole_ = false;
    inPlaceMark_ = 0;
    bufferStart_ = bufferEnd_ = 0;
    keepOld_ = {};
    oldFile_ = {};
}

void RecordFile::Fail(std::uint16_t step, int number, int systemError, StorageCause cause) {
    StopFile file;
    file.path = AbsolutePath(name_);
    file.systemError = systemError;
    if (number == ShortReadError && !writing_) {
        file.record = recordsRead_ + 1;
    }
    // A save in place that has begun to write over the file, or one whose new file already
    // took the old one's place, no longer leaves the previous contents.
    file.previousWhole = !(writing_ && inPlace_ && bytesWritten_ > 0) && step != SyncDirectoryStep;
    // Refused to a borrowed identity: the hint names whose it was.
    const FolderIdentity& identity =
        claim_ != nullptr && claim_->Held() ? claim_->DataFolder().Identity() : folder_.Identity();
    long borrowedUser = 0;
    if (cause == StorageCause::None && identity.borrowed &&
        (systemError == EACCES || systemError == EPERM)) {
        cause = StorageCause::BorrowedIdentity;
        borrowedUser = static_cast<long>(identity.uid);
    }
    Abandon();
    IoErrorStop(number, CodeLocation{fileId_, step},
                WithCause(std::move(file), cause, borrowedUser));
}

void RecordFile::FailWithSystemError(std::uint16_t step, int systemError) {
    Fail(step, IoErrorNumber(systemError), systemError);
}

}  // namespace videoklub
