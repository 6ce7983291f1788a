/*
 * Writes and reads back an append-only log of checksummed entries that a later start can pick up
 * after a session was cut short. A session calls Begin for a new log, or Resume with what
 * ReadJournal returned, then appends, and calls Remove at the end. The header's checksum seeds the
 * checksum of each entry together with the entry's number, so writer and reader must count entries
 * alike, from 0. File access goes through the small helpers below, which choose between a held
 * claim and plain paths. A failure in the writer ends in Fail, which closes the descriptor and
 * stops further entries.
 */
#include "storage/session_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "storage/data_file_names.h"
#include "storage/file_claim.h"
#include "storage/path_walk.h"

namespace videoklub {
namespace {

// The journal's layout, all integers little-endian:
//   header: "VKJOURNL", the format version (4 bytes), the identities of the film file and the
//           member file as loaded (5 × 8 bytes each), the header's checksum (8 bytes);
//   entries: the payload's length (4 bytes), the kind (1 byte), the payload, and a checksum (8
//           bytes) of length, kind and payload seeded with the header's checksum and the
//           entry's number, so an entry of another journal or another place never passes.
constexpr std::array<std::uint8_t, 8> Magic = {'V', 'K', 'J', 'O', 'U', 'R', 'N', 'L'};
// Goes up whenever the layout changes: ReadJournal refuses a whole header with any other number.
constexpr std::uint32_t FormatVersion = 1;
constexpr std::size_t IdentitySize = 5 * 8;
// 8 + 4 + 2 × 40 + 8 = 100 bytes, so the first entry starts at offset 100.
constexpr std::size_t HeaderSize = Magic.size() + 4 + 2 * IdentitySize + 8;
// With the 8-byte tail, an entry of 10 payload bytes takes 5 + 10 + 8 = 23 bytes.
constexpr std::size_t EntryHeadSize = 4 + 1;
constexpr std::size_t EntryTailSize = 8;
// A payload larger than this is garbage: the largest is a member file of 65,535 members.
constexpr std::uint32_t MostPayload = 512u << 20;
// A payload handed over in pieces goes to the file in writes of about this size.
constexpr std::size_t PieceBuffer = std::size_t{1} << 20;
// Added to the journal's name while the header is being written; Create renames the file once the
// header is flushed.
constexpr std::string_view NewJournalSuffix = ".new";
constexpr int MostAsideNames = 9999;
constexpr std::size_t ReadChunk = std::size_t{1} << 20;

// Both multipliers are odd, so multiplying by them modulo 2^64 never turns two different words
// into the same one. Changing either makes existing journals unreadable.
constexpr std::uint64_t K1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;

// Lowest byte first whatever the machine: 0x01020304 goes out as 04 03 02 01.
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
    // Keeps a view only, so the bytes must outlive the reader and must not be moved while it is in
    // use.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // The subtraction cannot wrap, because at_ stays at or below the size as long as callers ask
    // here before they take.
    bool Has(std::size_t count) const { return bytes_.size() - at_ >= count; }
    std::size_t Left() const { return bytes_.size() - at_; }
    std::size_t At() const { return at_; }
    // Puts together 1 to 8 little-endian bytes, the reverse of PutU32 and PutU64. It makes no
    // check of its own: the caller must have asked Has for that many bytes.
    std::uint64_t Take(int bytes) {
        std::uint64_t value = 0;
        for (int k = 0; k < bytes; ++k) {
            value |= std::uint64_t{bytes_[at_++]} << (8 * k);
        }
        return value;
    }
    // Returns a view into the source, not a copy; the same precondition as Take.
    std::span<const std::uint8_t> TakeBytes(std::size_t count) {
        const auto taken = bytes_.subspan(at_, count);
        at_ += count;
        return taken;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Five fields of 8 bytes, which IdentitySize counts. TakeIdentity must read them in this very
// order.
void PutIdentity(std::vector<std::uint8_t>& out, const FileIdentity& identity) {
    PutU64(out, identity.device);
    PutU64(out, identity.inode);
    PutU64(out, identity.size);
    // The signed time goes through its unsigned bit pattern, and TakeIdentity casts it back, so a
    // time before 1970 survives too.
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

// The seed mixes in the entry's number, so the same bytes as entry 0 and as entry 1 get different
// checksums and a moved or repeated entry is not accepted. AppendInPieces builds the same seed by
// hand; the two must stay alike.
std::uint64_t EntryChecksum(std::uint64_t headerChecksum, std::uint64_t index,
                            std::span<const std::uint8_t> headAndPayload) {
    Checksum64 sum(headerChecksum ^ (index * K2));
    sum.Add(headAndPayload);
    return sum.Value();
}

// Flushes the folder's entries, so a file made, renamed or removed in it stays so after a
// power failure. A file system that cannot flush a folder has nothing to report.
int SyncFolder(const std::string& folder) {
    // An empty folder name means the current directory, as open would fail on an empty path.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
    }
    ::close(fd);
    return error;
}

// EINVAL means the file does not support flushing, which is taken as done, as in SyncFolder for a
// folder.
bool FlushData(int fd) {
    return ::fdatasync(fd) == 0 || errno == EINVAL;
}

// A claim that is set but not held counts as none, so the helpers below then work by path.
bool ThroughClaim(const JournalPlace& place) {
    return place.claim != nullptr && place.claim->Held();
}

// The entry's path for the operator, and for the work without a claim.
std::string PathOf(const JournalPlace& place, const std::string& entry) {
    return PathInFolder(place.folder, entry);
}

// The entry's status, the link itself where it is one; false when there is none.
bool StatusOf(const JournalPlace& place, const std::string& entry, struct stat& status) {
    // Neither way follows a link, so a link whose target is gone still counts as an entry that
    // takes up its name.
    if (ThroughClaim(place)) {
        return ::fstatat(place.claim->FolderFd(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return ::lstat(PathOf(place, entry).c_str(), &status) == 0;
}

// Opens an existing file of ours for reading and writing; -1 and errno.
int OpenEntry(const JournalPlace& place, const std::string& entry) {
    if (ThroughClaim(place)) {
        return place.claim->OpenOwnFile(entry);
    }
    // O_NOFOLLOW refuses a link under that name.
    return ::open(PathOf(place, entry).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Opens an existing file of ours to read it. Through the claim, as OpenEntry; elsewhere (a
// reader beside the program, such as the export) for reading only, so one who may only read
// the folder's files reads the journal too.
int OpenEntryForReading(const JournalPlace& place, const std::string& entry) {
    if (ThroughClaim(place)) {
        return place.claim->OpenOwnFile(entry);
    }
    // O_NONBLOCK keeps the open from waiting for a writer, should the name have become a pipe
    // since its status was taken.
    return ::open(PathOf(place, entry).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Makes a new file of ours with the model's owner, group and the bits; -1 and errno.
int CreateEntry(const JournalPlace& place, const std::string& entry, const std::string& model) {
    if (ThroughClaim(place)) {
        // The mask keeps only the read and write bits: a model of 0755 gives 0644.
        return place.claim->CreateOwnFile(entry, place.claim->FileStatus().st_mode & 0666);
    }
    // O_EXCL makes the call fail on an existing name, so a leftover must be removed first. The
    // file starts as 0600, so nobody else can open it before its owner and group are set.
    const int fd = ::open(PathOf(place, entry).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    if (::stat(model.c_str(), &status) == 0) {
        // Without privileges a process may not give a file away, but it may hand it to a group it
        // belongs to; so the group alone is tried next. A failure of that is accepted, and the
        // file keeps the group it was made with.
        if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
            [[maybe_unused]] const int groupOnly =
                ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
        }
        // The mode comes after the owner, so the wider bits apply only once the file has its final
        // owner and group.
        [[maybe_unused]] const int bits = ::fchmod(fd, status.st_mode & 0666);
    }
    return fd;
}

// Returns 0 or the system error. By path, a file already called `to` is replaced, which is why
// KeepJournalAside looks for a free name first.
int RenameEntry(const JournalPlace& place, const std::string& from, const std::string& to) {
    if (ThroughClaim(place)) {
        return place.claim->RenameEntry(from, to);
    }
    return ::rename(PathOf(place, from).c_str(), PathOf(place, to).c_str()) == 0 ? 0 : errno;
}

int RemoveEntry(const JournalPlace& place, const std::string& entry) {
    if (ThroughClaim(place)) {
        return place.claim->RemoveEntry(entry);
    }
    return ::unlink(PathOf(place, entry).c_str()) == 0 ? 0 : errno;
}

int SyncPlace(const JournalPlace& place) {
    if (ThroughClaim(place)) {
        return place.claim->SyncFolder();
    }
    return SyncFolder(place.folder);
}

}  // namespace

Checksum64::Checksum64(std::uint64_t seed) : state_(seed ^ K1) {}

void Checksum64::Mix(std::uint64_t word) {
    // The rotation brings high bits down before the multiplication, which carries changes only
    // upwards. The result depends on the state so far, so swapped words give another value.
    state_ = std::rotl(state_ ^ (word * K2), 31) * K1;
}

void Checksum64::Add(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    std::size_t at = 0;
    // Bytes left from an earlier call are first filled up to a whole word, so the cuts between
    // calls do not show. Pieces of 3 and 13 bytes: 5 bytes complete the first word, the other 8
    // form the second, just as with 16 bytes at once.
    while (pendingCount_ > 0 && at < bytes.size()) {
        pending_[pendingCount_++] = bytes[at++];
        if (pendingCount_ == sizeof pending_) {
            std::uint64_t word = 0;
            for (std::size_t k = 0; k < sizeof pending_; ++k) {
                word |= std::uint64_t{pending_[k]} << (8 * k);
            }
            Mix(word);
            pendingCount_ = 0;
        }
    }
    // Runs only with nothing pending: if the loop above stopped with a partial word, it had used
    // up all the bytes.
    for (; bytes.size() - at >= 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        // Words are defined as little-endian, as the byte-by-byte path builds them; without the
        // swap the value would depend on the machine and on the cuts.
        if constexpr (std::endian::native == std::endian::big) {
            word = __builtin_bswap64(word);
        }
        Mix(word);
    }
    // At most 7 bytes remain here, so pending_ never overflows and is never left full between
    // calls.
    while (at < bytes.size()) {
        pending_[pendingCount_++] = bytes[at++];
    }
}

void Checksum64::Add(std::string_view bytes) {
    Add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Works on a copy of the state, so more bytes may be added afterwards and Value asked again.
std::uint64_t Checksum64::Value() const {
    std::uint64_t h = state_;
    if (pendingCount_ > 0) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < pendingCount_; ++k) {
            word |= std::uint64_t{pending_[k]} << (8 * k);
        }
        h = std::rotl(h ^ (word * K2), 31) * K1;
    }
    // The length tells apart endings that the zero-filled last word cannot: the single byte 41 and
    // the bytes 41 00 give the same word, but lengths 1 and 2.
    h ^= length_;
    // The last steps spread each bit over the whole result. Each can be undone, so different
    // values of h stay different.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // Anything but an ordinary file is turned away before reading, as a device or a pipe might
    // never come to an end.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno. A failed fstat is reported with this same
        // error.
        errno = EACCES;
        return std::nullopt;
    }
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2,000,000,005.
    identity.modifiedNs =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    Checksum64 sum;
    const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(ReadChunk);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.get(), ReadChunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        sum.Add(std::span<const std::uint8_t>(chunk.get(), static_cast<std::size_t>(n)));
        // The size counts the bytes really read, not the one fstat gave, so size and checksum
        // describe the same bytes even if the file grows meanwhile.
        identity.size += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    identity.contentHash = sum.Value();
    return identity;
}

// Each step is its kind (1 byte), position (4), record length (4) and record: 9 bytes without a
// record, 12 with one of 3 bytes. No count is stored; the end of the payload ends the list.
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

// All or nothing: one cut step or unknown kind rejects the whole payload. An empty payload is
// whole and gives an empty list, so callers must tell that from no value.
std::optional<std::vector<JournalStep>> DecodeJournalSteps(std::span<const std::uint8_t> payload) {
    std::vector<JournalStep> steps;
    Reader in(payload);
    while (in.Left() > 0) {
        if (!in.Has(1 + 4 + 4)) {
            return std::nullopt;
        }
        JournalStep step;
        const auto kind = static_cast<std::uint8_t>(in.Take(1));
        // Checked before the cast, so no value outside the Kind enumeration gets into a step. A
        // new kind needs this range widened.
        if (kind < 1 || kind > 4) {
            return std::nullopt;
        }
        step.kind = static_cast<JournalStep::Kind>(kind);
        step.where = static_cast<std::uint32_t>(in.Take(4));
        const auto size = static_cast<std::size_t>(in.Take(4));
        // The length comes from the payload itself, so it is compared with what is left before any
        // byte is taken.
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
    // Exactly 32 bytes; a longer payload is refused as well as a shorter one.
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

bool MarksSaveInPlace(const JournalFound& found, std::uint8_t contentsId) {
    return found.state == JournalFound::State::Read &&
           std::any_of(found.entries.begin(), found.entries.end(), [&](const auto& entry) {
               // The empty check must stand before front(), which needs at least one byte.
               return entry.kind == JournalEntryKind::Contents && !entry.payload.empty() &&
                      entry.payload.front() == contentsId;
           });
}

JournalFound ReadJournal(const JournalPlace& place, std::string_view name) {
    JournalFound found;
    const std::string entry(name);
    struct stat status {};
    if (!StatusOf(place, entry, status)) {
        return found;  // None
    }
    // Set ahead of the checks, so each early return below reports an unusable journal with its
    // reason; Read is set only at the very end.
    found.state = JournalFound::State::Unusable;
    if (!S_ISREG(status.st_mode)) {
        found.why = "it is not an ordinary file";
        return found;
    }
    const int fd = OpenEntryForReading(place, entry);
    if (fd < 0) {
        found.why = std::strerror(errno);
        return found;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            found.why = std::strerror(errno);
            ::close(fd);
            return found;
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);

    Reader in(bytes);
    if (!in.Has(HeaderSize) || !std::equal(Magic.begin(), Magic.end(), bytes.begin())) {
        found.why = "it is no journal of this program's, or its header is cut";
        return found;
    }
    Checksum64 headerSum;
    // Covers the first 92 of the 100 header bytes, all but the checksum itself.
    headerSum.Add(std::span(bytes).first(HeaderSize - 8));
    in.TakeBytes(Magic.size());
    const auto version = static_cast<std::uint32_t>(in.Take(4));
    found.films = TakeIdentity(in);
    found.members = TakeIdentity(in);
    const std::uint64_t headerChecksum = in.Take(8);
    // Tested before the version, so a damaged version number is reported as damage and not as
    // another program's journal.
    if (headerChecksum != headerSum.Value()) {
        found.why = "its header is damaged";
        return found;
    }
    if (version != FormatVersion) {
        found.why = "it was written by another version of the program";
        return found;
    }
    found.headerChecksum = headerChecksum;
    // With no whole entry the journal still counts as read, and Resume cuts it back to the bare
    // header.
    found.wholeLength = HeaderSize;
    for (std::uint64_t index = 0;; ++index) {
        if (!in.Has(EntryHeadSize)) {
            break;
        }
        const std::size_t start = in.At();
        const auto length = static_cast<std::uint32_t>(in.Take(4));
        const auto kind = static_cast<std::uint8_t>(in.Take(1));
        // A length beyond the limit or beyond the bytes left marks a torn entry. Reading stops
        // there without an error, and the entries before it are kept.
        if (length > MostPayload || !in.Has(std::size_t{length} + EntryTailSize)) {
            break;
        }
        const auto payload = in.TakeBytes(length);
        const std::uint64_t checksum = in.Take(8);
        // The first mismatch ends the reading: the length of a bad entry cannot be relied on to
        // find the next one, and later entries build on the earlier ones.
        if (checksum != EntryChecksum(headerChecksum, index,
                                      std::span(bytes).subspan(start, EntryHeadSize + length))) {
            break;
        }
        if (kind != static_cast<std::uint8_t>(JournalEntryKind::Command) &&
            kind != static_cast<std::uint8_t>(JournalEntryKind::EndOfWork) &&
            kind != static_cast<std::uint8_t>(JournalEntryKind::Contents)) {
            // A whole entry of a kind this version does not know: a newer program wrote it.
            found.state = JournalFound::State::Unusable;
            found.why = "it holds entries of another version of the program";
            // The entries already read go too, so nobody applies only the part of the session that
            // this version understands.
            found.entries.clear();
            return found;
        }
        found.entries.push_back({static_cast<JournalEntryKind>(kind),
                                 std::vector<std::uint8_t>(payload.begin(), payload.end())});
        // Moves on only after a whole entry. With a first entry of 23 bytes and a torn second one
        // it stays at 123, where Resume cuts the file.
        found.wholeLength = in.At();
    }
    found.state = JournalFound::State::Read;
    return found;
}

std::string KeepJournalAside(const JournalPlace& place) {
    struct stat status {};
    if (!StatusOf(place, std::string(JournalFileName), status)) {
        return "";
    }
    // Takes the lowest free number: with .1 and .2 present the journal becomes .3. When all 9999
    // are taken it stays where it is.
    for (int number = 1; number <= MostAsideNames; ++number) {
        const std::string aside = std::string(AsideJournalName) + "." + std::to_string(number);
        if (StatusOf(place, aside, status)) {
            continue;
        }
        if (RenameEntry(place, std::string(JournalFileName), aside) != 0) {
            return "";
        }
        SyncPlace(place);
        return PathOf(place, aside);
    }
    return "";
}

SessionJournal::SessionJournal(std::string folder) : place_{std::move(folder), nullptr} {}

// Closes but does not remove: a session that ends without Remove leaves its journal for the next
// start.
SessionJournal::~SessionJournal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string SessionJournal::Path() const {
    return PathOf(place_, std::string(JournalFileName));
}

// May be called again after an earlier journal: the old descriptor is closed and the state starts
// afresh. The identities and the checksum must be set before Create, which writes them out.
void SessionJournal::Begin(const FileIdentity& films, const FileIdentity& members,
                           std::string modelFile) {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    films_ = films;
    members_ = members;
    modelFile_ = std::move(modelFile);
    begun_ = true;
    created_ = false;
    failed_ = false;
    failure_.clear();
    entries_ = 0;
    std::vector<std::uint8_t> header(Magic.begin(), Magic.end());
    PutU32(header, FormatVersion);
    PutIdentity(header, films_);
    PutIdentity(header, members_);
    // Taken over the same 92 bytes that Create writes ahead of it; the two lists of fields must
    // stay in step.
    Checksum64 sum;
    sum.Add(header);
    headerChecksum_ = sum.Value();
    Create();
}

// Needs a result of ReadJournal in state Read, since the cut and all later checksums rest on its
// wholeLength, headerChecksum and number of entries.
bool SessionJournal::Resume(const JournalFound& found) {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    begun_ = true;
    // Set before the open, so Remove still deletes the journal when the open fails.
    created_ = true;
    failed_ = false;
    failure_.clear();
    films_ = found.films;
    members_ = found.members;
    headerChecksum_ = found.headerChecksum;
    // The next entry's number: after three whole entries, 0 to 2, it is 3, as the reader will
    // count.
    entries_ = found.entries.size();
    const int fd = OpenEntry(place_, std::string(JournalFileName));
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    fd_ = fd;
    // A torn last entry goes, so the next entry follows the last whole one.
    if (::ftruncate(fd_, static_cast<off_t>(found.wholeLength)) != 0 ||
        ::lseek(fd_, 0, SEEK_END) < 0 || !FlushData(fd_)) {
        Fail(errno);
        return false;
    }
    return true;
}

std::vector<std::uint8_t> SessionJournal::EntryBytes(JournalEntryKind kind,
                                                     std::span<const std::uint8_t> payload) const {
    std::vector<std::uint8_t> entry;
    entry.reserve(EntryHeadSize + payload.size() + EntryTailSize);
    PutU32(entry, static_cast<std::uint32_t>(payload.size()));
    entry.push_back(static_cast<std::uint8_t>(kind));
    entry.insert(entry.end(), payload.begin(), payload.end());
    // The checksum is worked out before PutU64 adds anything, so it covers just the head and the
    // payload.
    PutU64(entry, EntryChecksum(headerChecksum_, entries_, entry));
    return entry;
}

bool SessionJournal::Append(JournalEntryKind kind, std::span<const std::uint8_t> payload) {
    if (!begun_ || failed_) {
        return false;
    }
    if (payload.size() > MostPayload) {
        Fail(EFBIG);
        return false;
    }
    const std::vector<std::uint8_t> entry = EntryBytes(kind, payload);
    const bool written = WriteDurably(entry);
    if (written) {
        // Counted only once the entry is on the disk, so the number matches the entries a reader
        // finds.
        ++entries_;
    }
    return written;
}

// Gives the same bytes as EntryBytes without holding the whole payload in memory. The size must be
// known beforehand, because the length is written ahead of the pieces.
bool SessionJournal::AppendInPieces(JournalEntryKind kind, std::uint64_t size,
                                    const std::function<void(const PayloadSink&)>& produce) {
    if (!begun_ || failed_ || fd_ < 0) {
        return false;
    }
    if (size > MostPayload) {
        Fail(EFBIG);
        return false;
    }
    std::vector<std::uint8_t> buffer;
    buffer.reserve(PieceBuffer + EntryHeadSize + EntryTailSize);
    PutU32(buffer, static_cast<std::uint32_t>(size));
    buffer.push_back(static_cast<std::uint8_t>(kind));
    Checksum64 sum(headerChecksum_ ^ (entries_ * K2));
    sum.Add(buffer);
    std::uint64_t handed = 0;
    bool written = true;
    const auto flush = [&] {
        // After a failed write nothing more is written, but the buffer is still emptied, so it
        // does not grow while `produce` runs to its end.
        written = written && WriteAll(fd_, buffer.data(), buffer.size());
        buffer.clear();
    };
    produce([&](std::span<const std::uint8_t> piece) {
        sum.Add(piece);
        handed += piece.size();
        buffer.insert(buffer.end(), piece.begin(), piece.end());
        if (buffer.size() >= PieceBuffer) {
            flush();
        }
    });
    // The length already in the head would be wrong, so the entry is given up without a checksum.
    // Pieces that reached the file remain as a torn entry.
    if (handed != size) {
        Fail(EINVAL);
        return false;
    }
    PutU64(buffer, sum.Value());
    flush();
    if (!written || !FlushData(fd_)) {
        Fail(errno);
        return false;
    }
    ++entries_;
    return true;
}

bool SessionJournal::WriteDurably(std::span<const std::uint8_t> bytes) {
    if (!WriteAll(fd_, bytes.data(), bytes.size()) || !FlushData(fd_)) {
        Fail(errno);
        return false;
    }
    return true;
}

// The order matters: write, flush, rename, then flush the folder. Renaming before the flush could
// leave the journal's name on a cut header after a power failure.
bool SessionJournal::Create() {
    const std::string entry(JournalFileName);
    const std::string fresh = entry + std::string(NewJournalSuffix);
    // A file of that name is left from a program that ended while it made its journal: with
    // the data files claimed, no other program is making one now.
    RemoveEntry(place_, fresh);
    // The journal holds what the data files hold: it gets the member file's owner, group and
    // permission bits, as a save gives a new data file the old one's.
    const int fd = CreateEntry(place_, fresh, modelFile_);
    // Nothing has been put under the journal's name yet, so created_ stays false and Remove will
    // leave that name alone.
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes(Magic.begin(), Magic.end());
    PutU32(bytes, FormatVersion);
    PutIdentity(bytes, films_);
    PutIdentity(bytes, members_);
    PutU64(bytes, headerChecksum_);
    if (!WriteAll(fd, bytes.data(), bytes.size()) || !FlushData(fd)) {
        // Kept because close and the removal may overwrite errno.
        const int error = errno;
        ::close(fd);
        RemoveEntry(place_, fresh);
        Fail(error);
        return false;
    }
    if (const int error = RenameEntry(place_, fresh, entry); error != 0) {
        ::close(fd);
        RemoveEntry(place_, fresh);
        Fail(error);
        return false;
    }
    // The descriptor stays with the file through the rename and stands just behind the header,
    // where the first entry goes.
    fd_ = fd;
    // Set before the folder is flushed: the file has its name by now, so Remove must delete it
    // even if the flush fails.
    created_ = true;
    if (const int error = SyncPlace(place_); error != 0) {
        Fail(error);
        return false;
    }
    return true;
}

// Takes the error as an argument, so the close below cannot change it. failed_ stays set until the
// next Begin or Resume, and the file itself is left on the disk.
void SessionJournal::Fail(int systemError) {
    failed_ = true;
    failureError_ = systemError;
    failure_ = std::strerror(systemError);
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

void SessionJournal::Remove() {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    // Without this test, a Begin that never got its file in place would lead to the removal of a
    // journal this session did not make.
    if (created_) {
        RemoveEntry(place_, std::string(JournalFileName));
        SyncPlace(place_);
    }
    created_ = false;
    begun_ = false;
}

}  // namespace videoklub
