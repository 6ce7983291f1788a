// The session journal: a hidden file beside the data files that holds, entry by entry, the
// records each finished command of a session left, so that a session that ends other than by
// the end of work or the break can be finished at the next start. It belongs to the very files
// the session loaded (their identity stands in its header), every entry carries a checksum, and
// a torn last entry is no entry. The journal knows nothing of films and members: its records
// are the data files' own record bytes, handed over by the shell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace videoklub {

class FileClaim;

// The journal's name in the data folder; it starts with a dot, so it never matches a data
// file's name, and it is not a name a save gives its temporary files.
inline constexpr std::string_view JournalFileName = ".videoklub-journal";
// A journal that does not belong to the files is renamed to this, followed by ".1", ".2", ...
inline constexpr std::string_view AsideJournalName = "videoklub-journal.not-applied";
// Names the journal in the code location of a report line.
inline constexpr std::uint16_t JournalFileId = 4;

// A 64-bit checksum of bytes handed over in any pieces: the same bytes give the same value
// however they are cut, and any change of a byte, of the order or of the length changes it but
// for a chance of one in 2^64.
class Checksum64 {
  public:
    explicit Checksum64(std::uint64_t seed = 0);
    void Add(std::span<const std::uint8_t> bytes);
    void Add(std::string_view bytes);
    std::uint64_t Value() const;

  private:
    void Mix(std::uint64_t word);
    std::uint64_t state_;
    std::uint64_t length_ = 0;
    std::uint8_t pending_[8] = {};
    std::size_t pendingCount_ = 0;
};

// What tells a data file from any later change: where it lies (device and inode), its size,
// the time of its last change and a checksum of all its bytes. Two identities are equal only
// for the same file with the same contents.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t contentHash = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The bytes a save will write, known before it writes them.
struct FileContents {
    std::uint64_t size = 0;
    std::uint64_t contentHash = 0;
    bool operator==(const FileContents&) const = default;
};

// The identity of the file of that name (symbolic links followed); empty, with errno set, when
// it cannot be opened or read.
std::optional<FileIdentity> IdentifyFile(const std::string& path);
// The same file (device and inode) with the same contents. The time of the last change is
// left out: it moves without a byte changing (room reserved for a save that never came).
inline bool SameFileAndContents(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.contentHash == b.contentHash;
}
// The size and checksum part of an identity.
inline FileContents ContentsOf(const FileIdentity& identity) {
    return {identity.size, identity.contentHash};
}

enum class JournalEntryKind : std::uint8_t {
    // The records one finished command left (JournalStep below).
    Command = 1,
    // The end of work has begun: the contents both saves will write (EndOfWorkEntry).
    EndOfWork = 2,
    // The whole new contents of a data file that the end of work writes in place: the file's
    // id (1 films, 2 members) and its bytes, so that a start can finish a write cut short.
    Contents = 3,
};

// The ids of the data files in a Contents entry, its payload's first byte.
inline constexpr std::uint8_t FilmContentsId = 1;
inline constexpr std::uint8_t MemberContentsId = 2;

// One change of a command, in the order the replay applies them: the film steps and the
// member steps are independent of each other; among the member steps, the pushes and the
// removals of the head come in their order and the changes of a member (at its position from
// the head once the command had ended) after them.
struct JournalStep {
    enum class Kind : std::uint8_t {
        FilmSlot = 1,           // slot `where` (1 to 30) holds the record
        MemberPushed = 2,       // the record pushed at the head
        MemberHeadRemoved = 3,  // the head removed (no record)
        MemberChanged = 4,      // the member at position `where` (1 is the head) holds the record
    };
    Kind kind = Kind::FilmSlot;
    std::uint32_t where = 0;
    std::vector<std::uint8_t> record;
    bool operator==(const JournalStep&) const = default;
};

// The payload of a command entry, and back; empty for a payload that is not whole.
std::vector<std::uint8_t> EncodeJournalSteps(std::span<const JournalStep> steps);
std::optional<std::vector<JournalStep>> DecodeJournalSteps(std::span<const std::uint8_t> payload);

struct EndOfWorkEntry {
    FileContents films;
    FileContents members;
};
std::vector<std::uint8_t> EncodeEndOfWork(const EndOfWorkEntry& entry);
std::optional<EndOfWorkEntry> DecodeEndOfWork(std::span<const std::uint8_t> payload);

// A journal as it was found in the folder.
struct JournalFound {
    enum class State {
        None,      // no journal
        Unusable,  // something that is no journal of this program's (cut header, garbage, a
                   // newer version, not an ordinary file): never applied
        Read,      // a journal; its entries up to the last whole one
    };
    State state = State::None;
    // Why it is unusable, for the line that says so.
    std::string why;
    FileIdentity films;
    FileIdentity members;
    struct Entry {
        JournalEntryKind kind;
        std::vector<std::uint8_t> payload;
    };
    std::vector<Entry> entries;
    // The bytes up to the end of the last whole entry; what follows is a torn entry.
    std::uint64_t wholeLength = 0;
    std::uint64_t headerChecksum = 0;
};

// Where the journal lies: in the folder of the claimed member file, reached through the claim
// (as the program's own files beside a data file are: never through a link, with the folder's
// identity), or, without a claim that holds a file, in the data folder by its path.
struct JournalPlace {
    std::string folder;
    const FileClaim* claim = nullptr;
};

// The journal of that place, or another file of it by name (a journal kept aside).
JournalFound ReadJournal(const JournalPlace& place, std::string_view name = JournalFileName);
inline JournalFound ReadJournal(const std::string& folder) {
    return ReadJournal(JournalPlace{folder, nullptr});
}

// True when the journal holds a Contents entry for that file: its end of work writes it in
// place, over its old bytes, or was cut short doing so, and until the journal goes the file
// may be part old, part new. A save in place puts the entry on the disk before it overwrites
// the first byte, and the journal goes only once both files are saved.
bool MarksSaveInPlace(const JournalFound& found, std::uint8_t contentsId);

// Renames the journal to the first free AsideJournalName.N beside it; the new path, or empty
// when it could not be renamed (then it stays where it is).
std::string KeepJournalAside(const JournalPlace& place);
inline std::string KeepJournalAside(const std::string& folder) {
    return KeepJournalAside(JournalPlace{folder, nullptr});
}

// The journal a session writes. Begin makes the file, under a temporary name put in place only
// once its header is on the disk (so the journal's name never stands for a cut header), with
// the owner, group and mode of the data file it models; a session that ends without a finished
// command is still saved at the next start, as the end of work would have saved it. Each entry
// is on the disk (fdatasync) before Append returns. Once a write has failed the journal takes
// no more entries for the rest of the session.
class SessionJournal {
  public:
    explicit SessionJournal(std::string folder = "");
    // The journal lies beside the claimed file from now on (JournalPlace).
    void UseClaim(const FileClaim* claim) { place_.claim = claim; }
    const JournalPlace& Place() const { return place_; }
    ~SessionJournal();
    SessionJournal(const SessionJournal&) = delete;
    SessionJournal& operator=(const SessionJournal&) = delete;

    // Makes the journal of the files the session loaded (their identities), with the owner,
    // group and mode of modelFile. A failure is kept, as one of Append.
    void Begin(const FileIdentity& films, const FileIdentity& members, std::string modelFile);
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
    bool WriteDurably(std::span<const std::uint8_t> bytes);
    void Fail(int systemError);
    std::vector<std::uint8_t> EntryBytes(JournalEntryKind kind,
                                         std::span<const std::uint8_t> payload) const;

    JournalPlace place_;
    std::string modelFile_;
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
