// A file of fixed-size records, the one layer under both data files.
// Every failed step ends the program through the I/O-error stop with the error number of that
// step and a code location that names it; callers never see a failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/stops.h"
#include "storage/file_identity.h"
#include "storage/folder.h"
#include "storage/storage_stops.h"

namespace videoklub {

class FileClaim;

// The error numbers of the I/O-error stop that the program gives itself; the operating
// system's own numbers (2 not found, 3 path not found, 4 too many open files, 5 access denied)
// and the device failures (150 and up) come from IoErrorNumber.
inline constexpr int FileNotFoundError = 2;
inline constexpr int PathNotFoundError = 3;
inline constexpr int TooManyOpenFilesError = 4;
inline constexpr int AccessDeniedError = 5;
inline constexpr int NotEnoughMemoryError = 8;
// A data file another program has claimed (the system's number for a file in use).
inline constexpr int SharingViolationError = 32;
inline constexpr int ShortReadError = 100;
inline constexpr int IncompleteWriteError = 101;
inline constexpr int FileNotOpenError = 103;
inline constexpr int WriteProtectedError = 150;
inline constexpr int UnknownUnitError = 151;
inline constexpr int DriveNotReadyError = 152;
inline constexpr int SeekError = 156;
inline constexpr int HardwareFailureError = 162;

// The error number of the I/O-error stop for a system error code (errno). Codes the table does
// not know count as a hardware failure (162).
int IoErrorNumber(int systemError);

// The offset of a report line's code location names the step that failed; its segment is the
// file id the RecordFile was made with (each data file passes its own: the film file 0001, the
// member file 0002). "Runtime error 101 at 0001:0050." is a failed write of the film file.
inline constexpr std::uint16_t OpenForReadingStep = 0x0010;
inline constexpr std::uint16_t CreateStep = 0x0020;
inline constexpr std::uint16_t EndTestStep = 0x0030;
inline constexpr std::uint16_t ReadStep = 0x0040;
inline constexpr std::uint16_t WriteStep = 0x0050;
// Closing a file: 0060 the close itself; after Create also 0061 flushing the new contents to
// the disk, 0062 giving them the old file's permission bits, 0063 putting the new file in the
// old one's place, 0064 flushing the directory, 0065 cutting a file written in place to its
// new length.
inline constexpr std::uint16_t CloseStep = 0x0060;
inline constexpr std::uint16_t FlushStep = 0x0061;
inline constexpr std::uint16_t KeepModeStep = 0x0062;
inline constexpr std::uint16_t ReplaceStep = 0x0063;
inline constexpr std::uint16_t SyncDirectoryStep = 0x0064;
inline constexpr std::uint16_t CutToLengthStep = 0x0065;
// Claiming a data file for the program at start-up (file_claim.h).
inline constexpr std::uint16_t LockStep = 0x0070;

// The file a save is about to overwrite, as the save holds it: a descriptor of that very file
// (the claimed one, or the one the save found and checked; it may be a path-only descriptor)
// and the size the file had when this handle loaded it or last saved it (its size when the
// save began where it did neither). Whatever keeps the old file reaches it through the descriptor,
// never by its name, and keeps no more than loadedSize bytes of it.
struct OldFile {
    int fd = -1;
    std::uint64_t loadedSize = 0;
};

// What a save does with the file it is about to overwrite, while the file still holds its old
// contents (the day's backups use it). It is called once per save that finds an old file:
// with true when the save replaces the file, just before the new file takes its name; with
// false when the save writes in place, before the first byte is written. It runs with the
// folder's identity taken (path_walk.h). It returns the name of a hard link it made to the old
// file, if any, which the save removes again should it fail to put the new file in place (a
// second name would make the next save go in place). It must not throw: whatever it cannot do
// is its own business, never the save's.
using OldFileKeeper = std::function<std::optional<std::string>(const OldFile& old, bool replacing)>;

// How a handle opens its file. The program itself loads a file for reading and writing, as its
// end of work must write it back: a file this user may not write is refused at the start. Those
// that only read (the export, the check) open it for reading alone, and write nothing.
enum class FileAccess { ReadWrite, ReadOnly };

// Records pass through a buffer of about 1 MiB, so a load or a save takes one system call for
// many records: reading takes the file a buffer at a time (the end test reads ahead when the
// buffer is empty), writing hands the records over when the buffer is full and at Close. To a
// caller every step looks as if it went straight to the file, except that a failed write may
// be reported by a later Write or by Close, still as a failed write.
class RecordFile {
  public:
    // fileId names the file in the code location of a report line. A handle for reading only
    // refuses Create with 5 before it looks at the file.
    RecordFile(std::size_t recordSize, std::uint16_t fileId,
               FileAccess access = FileAccess::ReadWrite);
    ~RecordFile();  // an unfinished save is abandoned: its temporary file is removed
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Associates the handle with a file name (relative to the current directory). A file still
    // open is closed first, an unfinished save abandoned. Never fails. With a claim that holds
    // the file (file_claim.h), the handle works on the claimed file: a load reads it, a save
    // writes it in the claimed folder, and a save whose name no longer leads to it is refused
    // with 5 before anything is written; where the claimed file was deleted meanwhile (its name
    // in the claimed folder leads to no file), the save writes it anew there. Without a claim,
    // the name is followed afresh at each open by the same rules (path_walk.h). The claim must
    // outlive the handle's use of it.
    void Bind(std::string name, FileClaim* claim = nullptr);
    // Opens the existing file in read-write mode (for reading only, by a handle made so),
    // positioned at its start. Never creates a file: a missing one ends the program with 2;
    // one that is not an ordinary file (a FIFO, a device, a directory) with 5, before anything
    // is read from it.
    void OpenForReading();
    // After OpenForReading by a handle for reading only: 0 when this user, with the identity
    // the file is reached with, may also write the file; otherwise the error number that the
    // read-write open of the program's start would end it with (5 for a file this user may not
    // write, 150 on a read-only file system).
    int WriteRefusal() const { return writeRefusal_; }
    // Starts writing the file anew; newSize is the number of bytes the records to come will
    // take (0 when not known: no room is checked for). The file keeps what it is: a symbolic
    // link stays a link and the file it leads to gets the new contents (a missing one is
    // created), with its owner, group and permission bits.
    //
    // A name that leads elsewhere than the claimed file, or through a link that is not
    // followed, is refused with 5 before anything is written. A claimed file deleted meanwhile
    // is made anew in its place with its owner, group and permission bits (never written in
    // place: nothing would ever find it there).
    //
    // The new contents go to a temporary file beside the old one, which Close puts in its place
    // only when it is whole on the disk: a failure of this or any later step removes the
    // temporary file and leaves the previous file as it was, byte for byte. The file is
    // written in place instead (over its old contents, then cut to the new length) when it
    // has other hard links, when the new file could not be given its owner or group, when the
    // folder takes no new file, or when there is no room for a second copy. Before the first
    // byte is overwritten it is checked that the file is an ordinary file and can be written,
    // that the new contents stay within the file size limit and that the disk has room for
    // them (each failing with its number, the old file untouched); a failure after that leaves
    // the file part new, part old, and one byte longer than a whole number of records until
    // Close cuts it to its new length, so that a cut save is never read as a whole file of
    // records read to the end (the member file). keepOld, when given, sees the old file before it
    // is overwritten (OldFileKeeper).
    void Create(std::uint64_t newSize = 0, OldFileKeeper keepOld = {});
    // True when the position is at or past the file's length; always true while writing.
    bool AtEnd();
    // Reads the next record (its size is RecordSize()); fewer bytes than a record left ends the
    // program with 100.
    void Read(std::span<std::uint8_t> record);
    // The same, except that fewer bytes than a record left end nothing: false, and the bytes are
    // taken all the same, so the file stands at its end.
    bool ReadWhole(std::span<std::uint8_t> record);
    // The same two, except that the record is not copied out: it is seen where it lies in the
    // file's buffer, and only until the next call on the file. ReadWholeInPlace gives an empty
    // span where ReadWhole gives false.
    std::span<const std::uint8_t> ReadInPlace();
    std::span<const std::uint8_t> ReadWholeInPlace();
    // Takes whatever is left of the file behind the records read, keeping nothing of it but its
    // part of LoadedIdentity.
    void ReadRest();
    // The identity of the file as it was read since OpenForReading (file_identity.h): the file
    // the descriptor holds, and the size and hash of every byte read from it, taken as they
    // came. Only once the file was read to its end (AtEnd, ReadWhole or ReadRest found it) and
    // closed, and until the next OpenForReading; empty otherwise, and after a record was written
    // into a file opened for reading.
    const std::optional<FileIdentity>& LoadedIdentity() const { return loadedIdentity_; }
    // Writes a record (its size is RecordSize()) at the end; an incomplete write (a full disk,
    // a file size limit) ends the program with 101, from this Write, a later one or Close,
    // whichever hands the record to the file.
    void Write(std::span<const std::uint8_t> record);
    // The same in two steps, so that a record is made where the file's buffer holds it and never
    // copied: the room for the next record, then its writing once it is filled.
    std::span<std::uint8_t> NextRecordRoom();
    void WriteNextRecord();
    // After Create: every record written is handed to the file; a save that replaces the file
    // also flushes the new file to the disk and gives it the old file's permission bits, so that
    // the new file stands whole beside the old one, which is still in its place, and Close has
    // only to put it there. A failure ends the program as Close would, the old file untouched.
    void MakeWhole();
    // After Create and MakeWhole (or Close): the size and hash of the bytes written since
    // Create, taken as they went to the file.
    FileContents WrittenContents() const;
    // Closes the file; after Create, the new contents are flushed to the disk (MakeWhole) and put
    // in the old file's place (or, written in place, the file is cut to the new length and
    // flushed). Without an open file it ends the program with 103.
    void Close();

    std::size_t RecordSize() const { return recordSize_; }
    FileAccess Access() const { return access_; }
    const std::string& Name() const { return name_; }
    bool IsOpen() const { return fd_ >= 0; }
    // After Create: whether the new contents go over the old ones in place.
    bool WritesInPlace() const { return writing_ && inPlace_; }

  private:
    // Removes the temporary file (if any) and throws the I/O-error stop for the step.
    // The stop names the file, the system's error (0 for a fault the program found itself),
    // the record a load found cut short, and whether a failed save left the file whole.
    [[noreturn]] void Fail(std::uint16_t step, int number, int systemError = 0,
                           StorageCause cause = StorageCause::None);
    [[noreturn]] void FailWithSystemError(std::uint16_t step, int systemError);
    void RequireOpen(std::uint16_t step);
    // Takes the size of the file just opened for reading as the size it was loaded with.
    void NoteLoadedSize();
    // Reads ahead into the empty buffer; false at the end of the file. A failure is reported
    // as one of the step.
    bool FillBuffer(std::uint16_t step);
    // Hands the records waiting in the buffer to the file.
    void FlushBuffer();
    // Writes bytes straight to the file; a failure is reported as one of the write step.
    void WriteBytes(const std::uint8_t* bytes, std::size_t size);
    void StartWriteback();
    // Makes the buffer ready for a file just opened or created; when not even one record's
    // worth of memory can be had, the step fails with 8.
    void AllocateBuffer(std::uint16_t step);
    // Closes the descriptor without checking, and removes an unfinished save's temporary file.
    void Abandon();
    // Closes the descriptor and removes the temporary file, keeping where the save works.
    void DropTemporary();
    // Puts the new file, made whole, in the old one's place.
    void PutInPlace();
    void FinishInPlace();
    // Finds the file a save writes: the claimed one, or the one the name leads to now; true
    // when it exists (its status in `old`), or, for the claimed file deleted meanwhile, when the
    // save makes it anew as it was (the deleted file's status in `old`, targetGone_ set).
    bool FindTarget(struct stat& old);
    // Opens the new contents' temporary file beside the target, with the old file's owner and
    // group and room for newSize bytes. False, with nothing left behind, when the save has to
    // go in place: the folder takes no new file, the owner or group cannot be given, or the
    // disk has no room.
    bool OpenTemporary(const struct stat* old, std::uint64_t newSize);
    // Opens the target itself for writing over, once the checks that can be made first hold.
    void OpenInPlace(std::uint64_t newSize);
    // Gives a file written in place the length that marks it as not whole, before its first
    // byte is written over.
    void MarkInPlace();

    std::size_t recordSize_;
    std::uint16_t fileId_;
    FileAccess access_;
    int writeRefusal_ = 0;
    std::string name_;
    int fd_ = -1;
    bool writing_ = false;
    // While reading: bytes bufferStart_ to bufferEnd_ are read ahead and not yet taken. While
    // writing after Create: the first bufferEnd_ bytes wait to be written.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferSize_ = 0;
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
    FileClaim* claim_ = nullptr;
    // Where a save works: the folder that holds the file it replaces, the file's entry name
    // there and the file as a path (when it exists and is not the claimed one), with the
    // identity the folder's files are reached with.
    Folder folder_;
    std::string entry_;
    UniqueFd target_;
    std::string temporaryEntry_;
    bool keepOldMode_ = false;
    mode_t oldMode_ = 0;
    // Written over the old contents rather than into a temporary file.
    bool inPlace_ = false;
    // The claimed file was deleted: the save makes it anew, never in place.
    bool targetGone_ = false;
    // The new file is flushed and has its bits (MakeWhole), waiting to be put in place.
    bool newFileWhole_ = false;
    // The marking length a save in place gives the file before its first write; 0 once given.
    std::uint64_t inPlaceMark_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t writebackFrom_ = 0;  // bytes written when writeback was last started
    OldFileKeeper keepOld_;
    // Whole records a load has taken since the file was opened.
    std::uint64_t recordsRead_ = 0;
    // A record that lies across two fillings of the buffer is put together here.
    std::unique_ptr<std::uint8_t[]> joined_;
    // The bytes read since OpenForReading, or handed to the file since Create, as they passed;
    // empty once a record was written into a file opened for reading.
    std::optional<PassingContents> passing_;
    // The file's status when it was opened for reading, and whether it was read to its end.
    struct stat openedStatus_ {};
    bool readToEnd_ = false;
    std::optional<FileIdentity> loadedIdentity_;
    // The size of the file when this handle last opened it for reading, or the size its last
    // save wrote, if either happened since it was bound to the file.
    std::optional<std::uint64_t> loadedSize_;
    // The old file as the save found it (OldFileKeeper).
    OldFile oldFile_;
};

}  // namespace videoklub
