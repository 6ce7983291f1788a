/*
 * Turns the session journals of a data folder into short summaries, both the waiting one and the
 * numbered ones set aside. The overloads that take a path open the folder and add up its data
 * files' sizes, then hand both to the overloads that take a Folder. That sum sets the size above
 * which ReadJournal refuses a journal. Aside names are gathered and sorted first, and only then is
 * each journal read.
 */
#include "storage/journal_listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "storage/data_file_names.h"
#include "storage/folder.h"
#include "storage/journal_reader.h"

namespace videoklub {
namespace {

// Empty only when the name's status cannot be had; a journal that cannot be used still gives a
// summary, with the reason in why. ReadJournal looks the name up again, so a file that goes in
// between comes back as not usable with an empty why.
std::optional<JournalSummary> Summary(const Folder& folder, std::uint64_t dataFileBytes,
                                      const std::string& name) {
    struct stat status {};
    if (!folder.StatusOf(name, status)) {
        return std::nullopt;
    }
    const JournalFound found = ReadJournal(folder, dataFileBytes, name);
    JournalSummary summary;
    summary.name = name;
    summary.writtenAt = status.st_mtim.tv_sec;
    summary.usable = found.state == JournalFound::State::Read;
    summary.why = found.why;
    for (const JournalFound::Entry& entry : found.entries) {
        summary.finishedCommands += entry.kind == JournalEntryKind::Command ? 1 : 0;
        summary.endOfWorkBegun =
            summary.endOfWorkBegun || entry.kind == JournalEntryKind::EndOfWork;
    }
    return summary;
}

// The N of "videoklub-journal.not-applied.N"; 0 for any other name.
long AsideNumber(std::string_view name) {
    const std::string prefix = std::string(AsideJournalName) + ".";
    // At most nine digits are taken, so the number stays within 999999999 and fits even a 32-bit
    // long.
    if (!name.starts_with(prefix) || name.size() == prefix.size() ||
        name.size() > prefix.size() + 9) {
        return 0;
    }
    long number = 0;
    for (const char digit : name.substr(prefix.size())) {
        if (digit < '0' || digit > '9') {
            return 0;
        }
        // For "12" the number goes 0, 1, 12. Leading zeros are accepted, so "07" gives 7 as well.
        number = number * 10 + (digit - '0');
    }
    return number;
}

// The data files' sizes by their entries in a folder opened by its path (no link followed).
std::uint64_t DataFileBytesIn(const Folder& folder) {
    std::uint64_t bytes = 0;
    for (const std::string_view name : {FilmFileName, MemberFileName}) {
        struct stat status {};
        if (folder.StatusOf(std::string(name), status) && S_ISREG(status.st_mode)) {
            bytes += static_cast<std::uint64_t>(status.st_size);
        }
    }
    return bytes;
}

}  // namespace

std::optional<JournalSummary> WaitingJournal(const Folder& folder, std::uint64_t dataFileBytes) {
    return Summary(folder, dataFileBytes, std::string(JournalFileName));
}

std::optional<JournalSummary> WaitingJournal(const std::string& folder) {
    const Folder opened = Folder::Open(folder);
    return WaitingJournal(opened, DataFileBytesIn(opened));
}

std::vector<JournalSummary> AsideJournals(const Folder& folder, std::uint64_t dataFileBytes) {
    std::vector<std::pair<long, std::string>> names;
    // A folder that cannot be read lists nothing; the check reports its files on its own.
    if (const int listing = folder.OpenForListing(); listing >= 0) {
        // Once fdopendir succeeds the stream owns the descriptor and closedir closes it; only
        // after a failure must it be closed here.
        if (DIR* entries = ::fdopendir(listing)) {
            while (const dirent* entry = ::readdir(entries)) {
                if (const long number = AsideNumber(entry->d_name); number > 0) {
                    names.emplace_back(number, entry->d_name);
                }
            }
            ::closedir(entries);
        } else {
            ::close(listing);
        }
    }
    // Sorted by number before name, so 10 follows 9; equal numbers, as from "7" and "07", fall
    // back to the name.
    std::sort(names.begin(), names.end());
    std::vector<JournalSummary> summaries;
    for (const auto& [number, name] : names) {
        if (auto summary = Summary(folder, dataFileBytes, name)) {
            summaries.push_back(std::move(*summary));
        }
    }
    return summaries;
}

std::vector<JournalSummary> AsideJournals(const std::string& folder) {
    const Folder opened = Folder::Open(folder);
    return AsideJournals(opened, DataFileBytesIn(opened));
}

}  // namespace videoklub
