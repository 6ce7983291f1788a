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
            found.why = Translated("it holds entries of another version of the program");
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

JournalFound ReadJournal(const Folder& folder, std::uint64_t dataFileBytes, std::string_view name) {
    JournalFound found;
    const std::string entry(name);
    struct stat status {};
    if (!folder.StatusOf(entry, status)) {
        return found;  // None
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
    const UniqueFd fd(folder.OpenOwnFile(entry, O_RDONLY));
    if (!fd.Valid()) {
        found.why = errno == EACCES ? Translated(
                                          "it is not a file of the program's own: another "
                                          "user's, a link or a file with several names")
                                    : SystemErrorText(errno);
        return found;
    }
    std::vector<std::uint8_t> bytes;
    if (::fstat(fd.Get(), &status) != 0 || static_cast<std::uint64_t>(status.st_size) > most) {
        found.why = TooLarge(static_cast<std::uint64_t>(status.st_size), most);
        return found;
    }
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    if (!ReadAtMost(fd.Get(), most, bytes)) {
        found.why = errno == EFBIG ? TooLarge(most + 1, most) : SystemErrorText(errno);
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

std::string KeepJournalAside(const std::string& folder) {
    const std::string aside = KeepJournalAside(Folder::Open(folder));
    return aside.empty() ? "" : PathInFolder(folder, aside);
}

}  // namespace videoklub
