// The data folder by its path, apart from the files in it: whether a path names a folder, making a
// new one, whether files can be made in it, and the absolute path a message names it by.
#pragma once

#include <string>

namespace videoklub {

enum class PathKind { Missing, Folder, Other };

// What the path names (symbolic links followed); Missing also when it cannot be looked at.
PathKind KindOfPath(const std::string& path);

// Makes the folder and every missing folder above it, each with the usual permissions less the
// umask. Returns 0, or the system's error code (errno) of the step that failed.
int MakeFolder(const std::string& path);

// Whether this process may make and remove files in the folder.
bool CanMakeFilesIn(const std::string& folder);

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

// The path made absolute against the current directory, "." and ".." taken out; the path as
// it is when the current directory cannot be had.
std::string AbsolutePath(const std::string& path);

}  // namespace videoklub
