/*
 * Finds the data files by name without regard to letter case, and takes paths apart and joins
 * them. The two directory searches read the whole folder and tell a folder that cannot be listed
 * from one without a match in different ways: one returns an empty optional, the other the name
 * unchanged.
 */
#include "storage/data_file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include "base/upper_case.h"

namespace videoklub {
namespace {

// Links are not followed, so a link that leads nowhere still exists here and keeps its name.
bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    // The slash stays with the directory, so joining both parts restores the path;
    // FindNameIgnoringCase relies on this.
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool IsDataFileName(std::string_view name) {
    return EqualIgnoringCase(name, FilmFileName) || EqualIgnoringCase(name, MemberFileName);
}

std::optional<bool> FolderHoldsDataFile(const std::string& folder) {
    DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (entries == nullptr) {
        return std::nullopt;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(entries)) {
        found = found || IsDataFileName(entry->d_name);
    }
    ::closedir(entries);
    return found;
}

std::string FindNameIgnoringCase(const std::string& name) {
    if (Exists(name)) {
        return name;
    }
    const auto [directory, base] = SplitPath(name);
    DIR* entries = ::opendir(directory.empty() ? "." : directory.c_str());
    if (entries == nullptr) {
        return name;
    }
    std::string found;
    int matches = 0;
    while (const dirent* entry = ::readdir(entries)) {
        if (EqualIgnoringCase(entry->d_name, base)) {
            found = entry->d_name;
            ++matches;
        }
    }
    ::closedir(entries);
    // For filmovi.dat, a folder with both Filmovi.dat and FILMOVI.DAT counts 2 matches.
    return matches == 1 ? directory + found : name;
}

std::string PathInFolder(const std::string& folder, std::string_view name) {
    // Adding a slash to an empty folder would lead to the root directory.
    if (folder.empty()) {
        return std::string(name);
    }
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

}  // namespace videoklub
