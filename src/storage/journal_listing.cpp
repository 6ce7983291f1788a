#include "storage/journal_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "storage/folder.h"
#include "storage/journal_reader.h"

namespace videoklub {
namespace {

std::optional<JournalSummary> Summary(const Folder& folder, const std::string& name) {
    struct stat status {};
    if (!folder.StatusOf(name, status)) {
        return std::nullopt;
    }
    const JournalFound found = ReadJournal(folder, name);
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
    if (!name.starts_with(prefix) || name.size() == prefix.size() ||
        name.size() > prefix.size() + 9) {
        return 0;
    }
    long number = 0;
    for (const char digit : name.substr(prefix.size())) {
        if (digit < '0' || digit > '9') {
            return 0;
        }
        number = number * 10 + (digit - '0');
    }
    return number;
}

}  // namespace

std::optional<JournalSummary> WaitingJournal(const std::string& folder) {
    return Summary(Folder::Open(folder), std::string(JournalFileName));
}

std::vector<JournalSummary> AsideJournals(const std::string& folder) {
    std::vector<std::pair<long, std::string>> names;
    std::error_code error;
    // A folder that cannot be read lists nothing; the check reports its files on its own.
    for (std::filesystem::directory_iterator entry(folder.empty() ? std::string(".") : folder,
                                                   error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (const long number = AsideNumber(name); number > 0) {
            names.emplace_back(number, name);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<JournalSummary> summaries;
    const Folder opened = Folder::Open(folder);
    for (const auto& [number, name] : names) {
        if (auto summary = Summary(opened, name)) {
            summaries.push_back(std::move(*summary));
        }
    }
    return summaries;
}

}  // namespace videoklub
