#include "storage/journal_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "storage/data_file_names.h"

namespace videoklub {
namespace {

constexpr int MostAsideNames = 9999;

// All the bytes of the descriptor; false with errno set.
bool ReadWhole(int fd, std::vector<std::uint8_t>& bytes) {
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
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// The entries behind the header, up to the last whole one.
void ReadEntries(std::span<const std::uint8_t> bytes, JournalFound& found) {
    std::size_t at = JournalHeaderSize;
    for (std::uint64_t index = 0; bytes.size() - at >= EntryHeadSize; ++index) {
        const auto head = DecodeEntryHead(bytes.subspan(at).first<EntryHeadSize>());
        if (head.payloadSize > MostEntryPayload ||
            bytes.size() - at - EntryHeadSize < std::size_t{head.payloadSize} + EntryTailSize) {
            break;
        }
        const auto payload = bytes.subspan(at + EntryHeadSize, head.payloadSize);
        JournalEntryFrame frame(found.headerChecksum, index, head.kind, head.payloadSize);
        frame.AddPayload(payload);
        const auto tail = frame.Tail();
        if (!std::equal(tail.begin(), tail.end(), payload.end())) {
            break;
        }
        if (!KnownEntryKind(head.kind)) {
            // A whole entry of a kind this version does not know: a newer program wrote it.
            found.state = JournalFound::State::Unusable;
            found.why = "it holds entries of another version of the program";
            found.entries.clear();
            return;
        }
        found.entries.push_back({static_cast<JournalEntryKind>(head.kind),
                                 std::vector<std::uint8_t>(payload.begin(), payload.end())});
        at += EntryHeadSize + head.payloadSize + EntryTailSize;
        found.wholeLength = at;
    }
    found.state = JournalFound::State::Read;
}

}  // namespace

JournalFound ReadJournal(const Folder& folder, std::string_view name) {
    JournalFound found;
    const std::string entry(name);
    struct stat status {};
    if (!folder.StatusOf(entry, status)) {
        return found;  // None
    }
    found.state = JournalFound::State::Unusable;
    if (!S_ISREG(status.st_mode)) {
        found.why = "it is not an ordinary file";
        return found;
    }
    const UniqueFd fd(folder.OpenOwnFile(entry, O_RDONLY));
    std::vector<std::uint8_t> bytes;
    if (!fd.Valid() || !ReadWhole(fd.Get(), bytes)) {
        found.why = std::strerror(errno);
        return found;
    }
    const auto header = DecodeJournalHeader(bytes);
    if (!header) {
        found.why = "it is no journal of this program's, or its header is cut";
        return found;
    }
    // The version first: another version's header need not even have its checksum made so.
    if (header->version != JournalFormatVersion) {
        found.why = "it was written by another version of the program";
        return found;
    }
    if (!header->checksumHolds) {
        found.why = "its header is damaged";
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
    return ReadJournal(Folder::Open(folder));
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
        if (folder.Rename(std::string(JournalFileName), aside) != 0) {
            return "";
        }
        folder.Sync();
        return aside;
    }
    return "";
}

std::string KeepJournalAside(const std::string& folder) {
    const std::string aside = KeepJournalAside(Folder::Open(folder));
    return aside.empty() ? "" : PathInFolder(folder, aside);
}

}  // namespace videoklub
