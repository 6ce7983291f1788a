/*
 * Turns journal headers, steps and end-of-work records into bytes and back, and frames entries
 * with a checksum. The encoders append to a vector low byte first, and the decoders walk the same
 * field order through a Reader, so a field changed on one side must change on the other. The
 * header's checksum goes into the seed of each entry's frame, which ties the entries to their
 * header. Decoders return empty for a malformed layout, but a wrong header checksum is only
 * flagged.
 */
#include "storage/journal_format.h"

#include <algorithm>
#include <utility>

namespace videoklub {
namespace {

constexpr std::array<std::uint8_t, 8> Magic = {'V', 'K', 'J', 'O', 'U', 'R', 'N', 'L'};
// 8 + 4 + 80 + 8 = 100 bytes. The build stops if the magic's length and the size declared in the
// header drift apart.
static_assert(JournalHeaderSize == Magic.size() + 4 + 2 * 5 * 8 + 8);

constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;

// Shifting instead of copying memory makes the byte order independent of the machine: 300 is
// written as 2C 01 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Reads integers from a span, never past its end.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // at_ never passes the size as long as callers ask first, so the subtraction cannot wrap.
    // Adding count to at_ instead could overflow for a huge count.
    bool Has(std::size_t count) const { return bytes_.size() - at_ >= count; }
    std::size_t Left() const { return bytes_.size() - at_; }
    std::size_t At() const { return at_; }
    // Does no bounds check of its own: the caller must have made sure with Has, or by the
    // payload's size, that the bytes are there. bytes may be at most 8, the width of the result.
    // The bytes 2C 01 give 0x2C | 0x01 << 8 = 300.
    std::uint64_t Take(int bytes) {
        std::uint64_t value = 0;
        for (int k = 0; k < bytes; ++k) {
            value |= std::uint64_t{bytes_[at_++]} << (8 * k);
        }
        return value;
    }
    std::span<const std::uint8_t> TakeBytes(std::size_t count) {
        const auto taken = bytes_.subspan(at_, count);
        at_ += count;
        return taken;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

void PutIdentity(std::vector<std::uint8_t>& out, const FileIdentity& identity) {
    PutU64(out, identity.device);
    PutU64(out, identity.inode);
    PutU64(out, identity.size);
    // The signed time goes through its unsigned bit pattern, and TakeIdentity casts it back, so
    // times before 1970 survive the round trip.
    PutU64(out, static_cast<std::uint64_t>(identity.modifiedNs));
    PutU64(out, identity.contentHash);
}

FileIdentity TakeIdentity(Reader& in) {
    FileIdentity identity;
    identity.device = in.Take(8);
    identity.inode = in.Take(8);
    identity.size = in.Take(8);
    identity.modifiedNs = static_cast<std::int64_t>(in.Take(8));
    identity.contentHash = in.Take(8);
    return identity;
}

std::vector<std::uint8_t> HeaderWithoutChecksum(const FileIdentity& films,
                                                const FileIdentity& members) {
    std::vector<std::uint8_t> header(Magic.begin(), Magic.end());
    PutU32(header, JournalFormatVersion);
    PutIdentity(header, films);
    PutIdentity(header, members);
    return header;
}

}  // namespace

bool KnownEntryKind(std::uint8_t kind) {
    return kind == static_cast<std::uint8_t>(JournalEntryKind::Command) ||
           kind == static_cast<std::uint8_t>(JournalEntryKind::EndOfWork) ||
           kind == static_cast<std::uint8_t>(JournalEntryKind::Contents);
}

// Each step takes 9 bytes plus its record: a record of 3 bytes makes 12, and a removal with an
// empty record makes 9. No count of steps is written; the decoder stops when the payload is used
// up.
std::vector<std::uint8_t> EncodeJournalSteps(std::span<const JournalStep> steps) {
    std::vector<std::uint8_t> out;
    for (const JournalStep& step : steps) {
        out.push_back(static_cast<std::uint8_t>(step.kind));
        PutU32(out, step.where);
        PutU32(out, static_cast<std::uint32_t>(step.record.size()));
        out.insert(out.end(), step.record.begin(), step.record.end());
    }
    return out;
}

// An empty payload decodes to an empty list, which differs from the nullopt of a broken one. One
// bad step discards the whole payload, so a caller never gets the first part of a command alone.
std::optional<std::vector<JournalStep>> DecodeJournalSteps(std::span<const std::uint8_t> payload) {
    std::vector<JournalStep> steps;
    Reader in(payload);
    while (in.Left() > 0) {
        if (!in.Has(1 + 4 + 4)) {
            return std::nullopt;
        }
        JournalStep step;
        const auto kind = static_cast<std::uint8_t>(in.Take(1));
        // The byte is tested before the cast, so a step never carries a kind outside the enum. A
        // new kind needs this range widened.
        if (kind < 1 || kind > 4) {
            return std::nullopt;
        }
        step.kind = static_cast<JournalStep::Kind>(kind);
        step.where = static_cast<std::uint32_t>(in.Take(4));
        const auto size = static_cast<std::size_t>(in.Take(4));
        // The stored length is held against the bytes left before anything is copied, so a garbage
        // length can neither read past the payload nor cause a huge allocation.
        if (!in.Has(size)) {
            return std::nullopt;
        }
        const auto record = in.TakeBytes(size);
        step.record.assign(record.begin(), record.end());
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<std::uint8_t> EncodeEndOfWork(const EndOfWorkEntry& entry) {
    std::vector<std::uint8_t> out;
    PutU64(out, entry.films.size);
    PutU64(out, entry.films.contentHash);
    PutU64(out, entry.members.size);
    PutU64(out, entry.members.contentHash);
    return out;
}

std::optional<EndOfWorkEntry> DecodeEndOfWork(std::span<const std::uint8_t> payload) {
    // The size must match exactly, so trailing bytes are refused as well, and the four reads below
    // need no checks.
    if (payload.size() != 4 * 8) {
        return std::nullopt;
    }
    Reader in(payload);
    EndOfWorkEntry entry;
    entry.films.size = in.Take(8);
    entry.films.contentHash = in.Take(8);
    entry.members.size = in.Take(8);
    entry.members.contentHash = in.Take(8);
    return entry;
}

std::vector<std::uint8_t> EncodeJournalHeader(const FileIdentity& films,
                                              const FileIdentity& members) {
    std::vector<std::uint8_t> header = HeaderWithoutChecksum(films, members);
    ContentHash sum;
    // The sum is taken before it is appended and so covers the first 92 bytes, the same range
    // DecodeJournalHeader hashes.
    sum.Add(header);
    PutU64(header, sum.Value());
    return header;
}

std::optional<JournalHeader> DecodeJournalHeader(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    // The length test has to come first, since the comparison reads 8 bytes from the start. Bytes
    // beyond the header are allowed and ignored.
    if (!in.Has(JournalHeaderSize) || !std::equal(Magic.begin(), Magic.end(), bytes.begin())) {
        return std::nullopt;
    }
    ContentHash sum;
    sum.Add(bytes.first(JournalHeaderSize - 8));
    in.TakeBytes(Magic.size());
    JournalHeader header;
    header.version = static_cast<std::uint32_t>(in.Take(4));
    header.films = TakeIdentity(in);
    header.members = TakeIdentity(in);
    header.checksum = in.Take(8);
    // A header with a wrong checksum or another version is still returned, so the caller must look
    // at checksumHolds and version before relying on the rest.
    header.checksumHolds = header.checksum == sum.Value();
    return header;
}

// The index changes the seed, so an entry moved to another place fails its check. K2 is odd, so
// multiplying by it modulo 2^64 gives a different product for each index; index 0 leaves the
// header's checksum as it is. Writer and reader must number the entries alike.
JournalEntryFrame::JournalEntryFrame(std::uint64_t headerChecksum, std::uint64_t index,
                                     std::uint8_t kind, std::uint32_t payloadSize)
    : sum_(headerChecksum ^ (index * K2)) {
    for (std::size_t k = 0; k < 4; ++k) {
        head_[k] = static_cast<std::uint8_t>(payloadSize >> (8 * k));
    }
    head_[4] = kind;
    // The head is hashed before any payload, so a damaged length or kind shows up in the checksum
    // too. AddPayload must then follow in file order.
    sum_.Add(head_);
}

// Gives the sum as it stands now, low byte first, so it belongs on disk only after the whole
// payload has been added. Nothing here compares the bytes added with payloadSize; that is up to
// the caller.
std::array<std::uint8_t, EntryTailSize> JournalEntryFrame::Tail() const {
    std::array<std::uint8_t, EntryTailSize> tail{};
    const std::uint64_t value = Checksum();
    for (std::size_t k = 0; k < tail.size(); ++k) {
        tail[k] = static_cast<std::uint8_t>(value >> (8 * k));
    }
    return tail;
}

}  // namespace videoklub
