#include "storage/own_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include "base/messages.h"

namespace videoklub {
namespace {

// The folder of the running program's own file, with a trailing slash; empty when the system
// does not say.
std::string RunningProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return "";
    }
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash + 1);
}

std::optional<struct stat> StatusOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

bool IsProgram(const std::string& path) {
    const auto status = StatusOf(path);
    return status && S_ISREG(status->st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file a shell runs for the bare name: the first folder of PATH that holds a program of
// that name (an empty entry is the current directory, as for the shell).
std::optional<std::string> FoundOnPath(std::string_view name) {
    const char* const path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    const std::string_view folders(path);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(folders.find(':', begin), folders.size());
        std::string candidate(folders.substr(begin, end - begin));
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + std::string(name);
        if (IsProgram(candidate)) {
            return candidate;
        }
        if (end == folders.size()) {
            return std::nullopt;
        }
        begin = end + 1;
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    const auto first = StatusOf(a);
    const auto second = StatusOf(b);
    return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

}  // namespace

std::string ShellWord(const std::string& name) {
    // A name that begins with a dash would be taken for an option.
    const std::string path = name.starts_with("-") ? "./" + name : name;
    const bool plain = !path.empty() && path.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789/._-+,:@%") == std::string::npos;
    if (plain) {
        return path;
    }
    std::string quoted = "'";
    for (const char character : path) {
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return quoted + "'";
}

std::string OwnCommand(std::string_view name) {
    const std::string folder = RunningProgramFolder();
    const std::string beside = folder + std::string(name);
    if (folder.empty() || !IsProgram(beside)) {
        return std::string(name);
    }
    const std::optional<std::string> found = FoundOnPath(name);
    if (found && SameFile(*found, beside)) {
        return std::string(name);
    }
    return ShellWord(beside);
}

std::string ManualCommand(std::string_view page) {
    const std::string folder = RunningProgramFolder();
    const auto isPage = [&folder](const std::string& path) {
        const auto status = folder.empty() ? std::nullopt : StatusOf(path);
        return status && S_ISREG(status->st_mode);
    };
    // Where the build puts the page it makes from man/NAME.1.in, and the page in the language
    // of the messages from man/LANGUAGE/NAME.1.in. Installed, man itself picks the page of the
    // locale's language.
    const std::string language = MessageLanguage();
    const std::string translated = folder + "man/" + language + "/" + std::string(page) + ".1";
    if (!language.empty() && isPage(translated)) {
        return "man -l " + ShellWord(translated);
    }
    const std::string built = folder + "man/" + std::string(page) + ".1";
    if (isPage(built)) {
        return "man -l " + ShellWord(built);
    }
    return "man " + std::string(page);
}

}  // namespace videoklub
