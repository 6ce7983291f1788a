// The journal a session writes: a hidden file beside the data files that holds, entry by
// entry, the records each finished command of a session left, so that a session that ends
// other than by the end of work or the break can be finished at the next start. It belongs to
// the very files the session loaded (their identity stands in its header), and every entry is
// framed and checked as journal_format.h says.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "storage/folder.h"
#include "storage/journal_format.h"
#include "storage/journal_reader.h"

namespace videoklub {

// Begin makes the file, under a temporary name put in place only once its header is on the
// disk (so the journal's name never stands for a cut header), with the owner and group of the
// folder's data file (folder.h) and only the permission bits both data files have, since it
// holds the records of both; a journal without a finished command and without the
// end of work's record holds nothing for the next start to finish. Each entry is on the
// disk (fdatasync) before Append returns. Once a write has failed the journal takes no more
// entries for the rest of the session; an entry that would take the journal past the room
// the reader allows it (JournalRoom) fails so too, with EFBIG.
class SessionJournal {
  public:
    // The journal of the data folder of that path ("" the current directory), named so in the
    // lines for the operator. Until UseFolder gives it the claimed folder, it opens the folder
    // by that path when it first needs it.
    explicit SessionJournal(std::string folder = "");
    ~SessionJournal();
    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // The journal lies in that folder from now on (the claimed member file's), which must
    // outlive the journal's use of it.
    void UseFolder(const Folder* folder) { folder_ = folder; }
    // The journal also holds the records of that folder's data file (the claimed film file's
    // folder): it is made no more readable or writable than that file either, and its room
    // counts that file's size too. The folder must outlive the journal's use of it.
    void AlsoHolds(const Folder* other) { other_ = other; }
    // The folder the journal lies in: the one given, else the data folder opened by its path.
    const Folder& JournalFolder();

    // Makes the journal of the files the session loaded (their identities). A failure is
    // kept, as one of Append.
    void Begin(const FileIdentity& films, const FileIdentity& members);
    // Goes on with a journal found at start-up: it is cut back to its whole entries and further
    // entries follow them.
    bool Resume(const JournalFound& found);

    // Appends one entry and makes it durable. False when it could not be written (the reason
    // is kept, and no later entry is taken).
    bool Append(JournalEntryKind kind, std::span<const std::uint8_t> payload);
    // The same for a payload of `size` bytes handed over in pieces: `produce` calls the sink it
    // is given with the pieces in order, `size` bytes in all.
    using PayloadSink = std::function<void(std::span<const std::uint8_t>)>;
    bool AppendInPieces(JournalEntryKind kind, std::uint64_t size,
                        const std::function<void(const PayloadSink&)>& produce);

    // True once the journal file exists and every entry asked for is in it.
    bool HoldsEverything() const { return created_ && !failed_; }
    // True between Begin (or Resume) and Remove, while no write has failed.
    bool Open() const { return begun_ && !failed_; }
    bool Failed() const { return failed_; }
    // The system error that stopped the journal ("No space left on device").
    const std::string& Failure() const { return failure_; }
    int FailureError() const { return failureError_; }
    std::string Path() const;

    // Removes the journal (when there is one) and forgets it; the folder is flushed, so the
    // removal survives a power failure.
    void Remove();

  private:
    bool Create();
    // The permission bits both data files have; 0666 without them.
    mode_t SharedBits() const;
    std::uint64_t DataFileBytes() const;
    void Fail(int systemError);

    std::string shownFolder_;
    const Folder* folder_ = nullptr;
    const Folder* other_ = nullptr;
    // The journal's length, and how much of it the command entries take.
    std::uint64_t length_ = 0;
    std::uint64_t commandBytes_ = 0;
    // The folder opened by its path, while no claimed folder is given.
    std::optional<Folder> ownFolder_;
    FileIdentity films_;
    FileIdentity members_;
    bool begun_ = false;
    int fd_ = -1;
    bool created_ = false;
    std::uint64_t headerChecksum_ = 0;
    std::uint64_t entries_ = 0;
    bool failed_ = false;
    std::string failure_;
    int failureError_ = 0;
};

}  // namespace videoklub
