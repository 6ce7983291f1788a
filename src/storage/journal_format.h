// The session journal's format, for its reader and its writer alike: the file's names, the
// identities of the data files that stand in its header (file_identity.h), the kinds of entry and
// their payloads, the header's and an entry's layout, and the one framing every entry is written
// and checked with. The journal knows nothing of films and members: its records are the data files'
// own record bytes, handed over by the shell.
//
// Layout, all integers little-endian:
//   header: "VKJOURNL", the format version (4 bytes), the identities of the film file and the
//           member file as loaded (5 x 8 bytes each), the header's checksum (8 bytes);
//   entries: the payload's length (4 bytes), the kind (1 byte), the payload, and a checksum (8
//           bytes) of length, kind and payload seeded with the header's checksum and the
//           entry's number, so an entry of another journal or another place never passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/content_hash.h"
#include "storage/file_identity.h"

namespace videoklub {

// The journal's name in the data folder; it starts with a dot, so it never matches a data
// file's name, and it is not a name a save gives its temporary files.
inline constexpr std::string_view JournalFileName = ".videoklub-journal";
// A journal that does not belong to the files is renamed to this, followed by ".1", ".2", ...
inline constexpr std::string_view AsideJournalName = "videoklub-journal.not-applied";
// Names the journal in the code location of a report line.
inline constexpr std::uint16_t JournalFileId = 4;

enum class JournalEntryKind : std::uint8_t {
    // The records one finished command left (JournalStep below).
    Command = 1,
    // The end of work has begun: the contents both saves will write (EndOfWorkEntry).
    EndOfWork = 2,
    // The whole new contents of a data file that the end of work writes in place: the file's
    // id (1 films, 2 members) and its bytes, so that a start can finish a write cut short.
    Contents = 3,
};

// Whether a kind byte is one this version of the program knows.
bool KnownEntryKind(std::uint8_t kind);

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

// The format this program writes; a journal of any other version is never read.
// Version 1 took its checksums from a hash of the program's own; version 2 from XXH3.
inline constexpr std::uint32_t JournalFormatVersion = 2;
inline constexpr std::size_t JournalHeaderSize = 8 + 4 + 2 * 5 * 8 + 8;
inline constexpr std::size_t EntryHeadSize = 4 + 1;
inline constexpr std::size_t EntryTailSize = 8;
// A payload larger than this is garbage: the largest is a member file of 65,535 members.
inline constexpr std::uint32_t MostEntryPayload = 512u << 20;

// How large a journal may grow: the entries of the commands take at most MostCommandBytes
// (a day of a busy club's work is a small part of it; a session that would need more goes on
// without a journal, and says so), and each of at most MostEndsOfWork ends of work adds the
// new contents of both files (no more than the files hold now and all the commands added) and
// its own entry. A journal larger than JournalRoom of the two data files' sizes now is none
// this club could have written: it is set aside unread, so no file planted or grown in the
// folder can make a start or a reader take more memory or time than that.
inline constexpr std::uint64_t MostCommandBytes = std::uint64_t{8} << 20;
inline constexpr std::uint64_t MostEndsOfWork = 3;
inline constexpr std::uint64_t EndOfWorkPayloadSize = 4 * 8;
constexpr std::uint64_t JournalRoom(std::uint64_t dataFileBytes) {
    constexpr std::uint64_t frame = EntryHeadSize + EntryTailSize;
    return JournalHeaderSize + MostCommandBytes +
           MostEndsOfWork *
               (2 * (frame + 1) + dataFileBytes + MostCommandBytes + frame + EndOfWorkPayloadSize);
}

struct JournalHeader {
    std::uint32_t version = JournalFormatVersion;
    FileIdentity films;
    FileIdentity members;
    // The checksum the header carries, and whether it is the checksum of its bytes.
    std::uint64_t checksum = 0;
    bool checksumHolds = false;
};

// The header of a journal of the files of those identities, in this program's format.
std::vector<std::uint8_t> EncodeJournalHeader(const FileIdentity& films,
                                              const FileIdentity& members);
// The header at the start of the bytes; empty when they are too few or no journal's.
std::optional<JournalHeader> DecodeJournalHeader(std::span<const std::uint8_t> bytes);

// The length and the kind an entry's head gives.
struct JournalEntryHead {
    std::uint32_t payloadSize = 0;
    std::uint8_t kind = 0;
};
inline JournalEntryHead DecodeEntryHead(std::span<const std::uint8_t, EntryHeadSize> head) {
    return {static_cast<std::uint32_t>(head[0] | (head[1] << 8) | (head[2] << 16) |
                                       (std::uint32_t{head[3]} << 24)),
            head[4]};
}

// The framing of one entry, the one the writer writes and the reader checks: its head (length
// and kind), the payload in any pieces, and the checksum behind them.
class JournalEntryFrame {
  public:
    JournalEntryFrame(std::uint64_t headerChecksum, std::uint64_t index, std::uint8_t kind,
                      std::uint32_t payloadSize);
    const std::array<std::uint8_t, EntryHeadSize>& Head() const { return head_; }
    void AddPayload(std::span<const std::uint8_t> piece) { sum_.Add(piece); }
    // The checksum of the head and the payload handed over so far, and its bytes.
    std::uint64_t Checksum() const { return sum_.Value(); }
    std::array<std::uint8_t, EntryTailSize> Tail() const;

  private:
    std::array<std::uint8_t, EntryHeadSize> head_{};
    ContentHash sum_;
};

}  // namespace videoklub
