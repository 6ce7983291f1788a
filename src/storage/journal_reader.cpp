#include "storage/journal_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/messages.h"
#include "storage/data_file_names.h"
#include "storage/descriptors.h"
#include "storage/fault_seam.h"

namespace videoklub {
namespace {

constexpr int MostAsideNames = 9999;

// The bytes of the descriptor, a piece at a time, as long as they are no more than `most`;
// false with errno set (EFBIG for a file that grew past it while it was read).
bool ReadAtMost(int fd, std::uint64_t most, std::vector<std::uint8_t>& bytes) {
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (bytes.size() + static_cast<std::uint64_t>(n) > most) {
            errno = EFBIG;
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

std::string TooLarge(std::uint64_t size, std::uint64_t most) {
    // TRANSLATORS: the journal's size in bytes, and the most a journal of these files could be.
    return Filled(Translated("it is larger (%s bytes) than any journal of these data files could "
                             "be (%s bytes)"),
                  {std::to_string(size), std::to_string(most)});
}

// The whole entry of that number at `at`: its kind, payload and end; empty when the bytes
// there are no such entry (torn, damaged, or of another place).
struct WholeEntry {
    std::uint8_t kind;
    std::span<const std::uint8_t> payload;
    std::size_t end;
};

std::optional<WholeEntry> EntryAt(std::span<const std::uint8_t> bytes, std::size_t at,
                                  std::uint64_t headerChecksum, std::uint64_t index,
                                  std::optional<std::uint32_t> size = std::nullopt) {
    if (at > bytes.size() || bytes.size() - at < EntryHeadSize) {
        return std::nullopt;
    }
    const auto head = DecodeEntryHead(bytes.subspan(at).first<EntryHeadSize>());
    const std::uint32_t payloadSize = size.value_or(head.payloadSize);
    if (payloadSize > MostEntryPayload ||
        bytes.size() - at - EntryHeadSize < std::size_t{payloadSize} + EntryTailSize) {
        return std::nullopt;
    }
    const auto payload = bytes.subspan(at + EntryHeadSize, payloadSize);
    JournalEntryFrame frame(headerChecksum, index, head.kind, payloadSize);
    frame.AddPayload(payload);
    const auto tail = frame.Tail();
    if (!std::equal(tail.begin(), tail.end(), payload.end())) {
        return std::nullopt;
    }
    return WholeEntry{head.kind, payload, at + EntryHeadSize + payloadSize + EntryTailSize};
}

// Whether an entry at `at` that is not whole is damaged rather than torn, and if so how many
// whole entries follow it. A write cut short leaves the entry's head as written and fewer
// bytes behind it than the head says, so an entry is torn only when it runs past the end of
// the journal, and no single flipped bit of its length would make it end where the journal or
// a whole next entry begins. Everything else is damage.
std::optional<std::uint64_t> WholeEntriesBehindDamage(std::span<const std::uint8_t> bytes,
                                                      std::size_t at, std::uint64_t headerChecksum,
                                                      std::uint64_t index) {
    if (bytes.size() - at < EntryHeadSize) {
        return std::nullopt;  // a head cut short
    }
    const auto head = DecodeEntryHead(bytes.subspan(at).first<EntryHeadSize>());
    const auto endFor = [&](std::uint64_t size) {
        return std::uint64_t{at} + EntryHeadSize + size + EntryTailSize;
    };
    const auto countFrom = [&](std::size_t next) {
        std::uint64_t count = 0;
        for (std::uint64_t k = index + 1;; ++k) {
            const auto entry = EntryAt(bytes, next, headerChecksum, k);
            if (!entry) {
                return count;
            }
            ++count;
            next = entry->end;
        }
    };
    // The length as its head gives it, then each one a single flipped bit away.
    for (int bit = -1; bit < 32; ++bit) {
        const std::uint64_t size =
            bit < 0 ? head.payloadSize : (head.payloadSize ^ (std::uint32_t{1} << bit));
        const std::uint64_t end = endFor(size);
        if (end > bytes.size()) {
            continue;
        }
        if (bit < 0 && end == bytes.size()) {
            return 0;  // of its full length, the last entry, and it fails its check
        }
        if (const std::uint64_t behind = countFrom(static_cast<std::size_t>(end)); behind > 0) {
            return behind;
        }
        if (bit >= 0 &&
            EntryAt(bytes, at, headerChecksum, index, static_cast<std::uint32_t>(size))) {
            return 0;  // only its length was damaged, and nothing follows it
        }
    }
    if (endFor(head.payloadSize) <= bytes.size()) {
        return 0;  // whole by its length, and nothing whole found behind it
    }
    return std::nullopt;
}

// The entries behind the header, up to the last whole one or the first damaged one.
void ReadEntries(std::span<const std::uint8_t> bytes, JournalFound& found) {
    std::size_t at = JournalHeaderSize;
    for (std::uint64_t index = 0; at < bytes.size(); ++index) {
        const auto entry = EntryAt(bytes, at, found.headerChecksum, index);
        if (!entry) {
            if (const auto behind =
                    WholeEntriesBehindDamage(bytes, at, found.headerChecksum, index)) {
                found.damagedEntry = index + 1;
                found.entriesNotRead = 1 + *behind;
            }
            break;
        }
        if (!KnownEntryKind(entry->kind)) {
            // A whole entry of a kind this version does not know: a newer program wrote it.
            found.state = JournalFound::State::Unusable;
            found.why = Translated("it holds entries of another version of the program");
            found.entries.clear();
            return;
        }
        found.entries.push_back(
            {static_cast<JournalEntryKind>(entry->kind),
             std::vector<std::uint8_t>(entry->payload.begin(), entry->payload.end())});
        at = entry->end;
        found.wholeLength = at;
    }
    found.state = JournalFound::State::Read;
}

}  // namespace

JournalFound ReadJournal(const Folder& folder, std::uint64_t dataFileBytes, std::string_view name) {
    JournalFound found;
    const std::string entry(name);
    // An error of the system while the journal is looked at leaves it waiting as it is: it is
    // never taken for no journal, nor for one that is no journal.
    const auto unreadable = [&found](int error, bool opening) {
        found.state = JournalFound::State::Unreadable;
        found.systemError = error;
        found.opening = opening;
        found.why = SystemErrorText(error);
        return found;
    };
    struct stat status {};
    if (SeamCallError(StorageCall::JournalStatus) != 0 || !folder.StatusOf(entry, status)) {
        if (errno == ENOENT) {
            return found;  // None
        }
        return unreadable(errno, true);
    }
    found.state = JournalFound::State::Unusable;
    if (!S_ISREG(status.st_mode)) {
        found.why = Translated("it is not an ordinary file");
        return found;
    }
    // Looked at before anything is read: a journal grown past what these files could give is
    // not read at all.
    const std::uint64_t most = JournalRoom(dataFileBytes);
    if (static_cast<std::uint64_t>(status.st_size) > most) {
        found.why = TooLarge(static_cast<std::uint64_t>(status.st_size), most);
        return found;
    }
    const UniqueFd fd(
        SeamCallError(StorageCall::JournalOpen) != 0 ? -1 : folder.OpenOwnFile(entry, O_RDONLY));
    if (!fd.Valid()) {
        // Refused for its owner, its links or its permission bits: not this program's to apply.
        if (errno == EACCES || errno == EPERM) {
            found.why = errno == EACCES ? Translated(
                                              "it is not a file of the program's own: another "
                                              "user's, a link or a file with several names")
                                        : SystemErrorText(errno);
            return found;
        }
        return unreadable(errno, true);
    }
    std::vector<std::uint8_t> bytes;
    if (::fstat(fd.Get(), &status) != 0 || static_cast<std::uint64_t>(status.st_size) > most) {
        found.why = TooLarge(static_cast<std::uint64_t>(status.st_size), most);
        return found;
    }
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    if (SeamCallError(StorageCall::JournalRead) != 0 || !ReadAtMost(fd.Get(), most, bytes)) {
        if (errno != EFBIG) {
            return unreadable(errno, false);
        }
        found.why = TooLarge(most + 1, most);
        return found;
    }
    const auto header = DecodeJournalHeader(bytes);
    if (!header) {
        found.why = Translated("it is no journal of this program's, or its header is cut");
        return found;
    }
    // The version first: another version's header need not even have its checksum made so.
    if (header->version != JournalFormatVersion) {
        found.why = Translated("it was written by another version of the program");
        return found;
    }
    if (!header->checksumHolds) {
        found.why = Translated("its header is damaged");
        return found;
    }
    found.films = header->films;
    found.members = header->members;
    found.headerChecksum = header->checksum;
    found.wholeLength = JournalHeaderSize;
    ReadEntries(bytes, found);
    return found;
}

JournalFound ReadJournal(const std::string& folder) {
    const Folder opened = Folder::Open(folder);
    std::uint64_t dataFileBytes = 0;
    for (const std::string_view name : {FilmFileName, MemberFileName}) {
        struct stat status {};
        if (opened.StatusOf(std::string(name), status) && S_ISREG(status.st_mode)) {
            dataFileBytes += static_cast<std::uint64_t>(status.st_size);
        }
    }
    return ReadJournal(opened, dataFileBytes);
}

bool MarksSaveInPlace(const JournalFound& found, std::uint8_t contentsId) {
    return found.state == JournalFound::State::Read &&
           std::any_of(found.entries.begin(), found.entries.end(), [&](const auto& entry) {
               return entry.kind == JournalEntryKind::Contents && !entry.payload.empty() &&
                      entry.payload.front() == contentsId;
           });
}

std::string KeepJournalAside(const Folder& folder) {
    struct stat status {};
    if (!folder.StatusOf(std::string(JournalFileName), status)) {
        return "";
    }
    for (int number = 1; number <= MostAsideNames; ++number) {
        const std::string aside = std::string(AsideJournalName) + "." + std::to_string(number);
        if (folder.StatusOf(aside, status)) {
            continue;
        }
        // Never over a name that appeared meanwhile: the next free one is tried.
        const int error = folder.RenameNoReplace(std::string(JournalFileName), aside);
        if (error == EEXIST) {
            continue;
        }
        if (error != 0) {
            return "";
        }
        folder.Sync();
        return aside;
    }
    return "";
}

std::string CopyJournalAside(const Folder& folder) {
    const UniqueFd from(folder.OpenOwnFile(std::string(JournalFileName), O_RDONLY));
    std::vector<std::uint8_t> bytes;
    struct stat status {};
    if (!from.Valid() || ::fstat(from.Get(), &status) != 0 ||
        !ReadAtMost(from.Get(), static_cast<std::uint64_t>(status.st_size), bytes)) {
        return "";
    }
    for (int number = 1; number <= MostAsideNames; ++number) {
        const std::string aside = std::string(AsideJournalName) + "." + std::to_string(number);
        if (folder.StatusOf(aside, status)) {
            continue;
        }
        const UniqueFd to(folder.CreateOwnFile(aside));
        if (!to.Valid()) {
            return "";
        }
        if (!WriteAll(to.Get(), bytes.data(), bytes.size()) || !FlushFile(to.Get()) ||
            folder.Sync() != 0) {
            folder.Remove(aside);
            return "";
        }
        return aside;
    }
    return "";
}

std::string KeepJournalAside(const std::string& folder) {
    const std::string aside = KeepJournalAside(Folder::Open(folder));
    return aside.empty() ? "" : PathInFolder(folder, aside);
}

}  // namespace videoklub
