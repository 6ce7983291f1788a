/*
 * Answers questions about paths and makes or removes what they name, with a fresh system call each
 * time and no state kept between calls. An empty folder name stands for the current directory in
 * CanMakeFilesIn and AbsolutePath, but not in the others.
 */
#include "storage/folder_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace videoklub {

PathKind KindOfPath(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return PathKind::Missing;
    }
    return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::Other;
}

int MakeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        return error.value() != 0 ? error.value() : EIO;
    }
    // An existing folder is no error for create_directories, so 0 also means it was already there.
    // The second look confirms that the path really names a folder.
    return KindOfPath(path) == PathKind::Folder ? 0 : ENOTDIR;
}

bool CanMakeFilesIn(const std::string& folder) {
    // Making an entry needs both write and search permission on the folder. access judges by the
    // real user and group, not the effective ones.
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(path.empty() ? "." : path, error);
    if (error) {
        return path;
    }
    // The normal form is worked out from the text alone, without resolving links. For "." in
    // /home/a it is "/home/a/", which the loop cuts to "/home/a".
    std::string normal = absolute.lexically_normal().string();
    // A folder's path keeps no trailing slash, except the root's.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

}  // namespace videoklub
