// The names of the club's two data files and how a file is found whatever the case of its
// name's letters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace videoklub {

inline constexpr std::string_view FilmFileName = "Filmovi.dat";
inline constexpr std::string_view MemberFileName = "Clanovi.dat";

// Name each data file in the code location of an I/O-error report line.
inline constexpr std::uint16_t FilmFileId = 1;
inline constexpr std::uint16_t MemberFileId = 2;

// True for a name equal to either data file's name when the case of a to z is ignored.
bool IsDataFileName(std::string_view name);

// Whether the folder holds an entry named like either data file, whatever the case of its
// letters; empty when the folder cannot be listed.
std::optional<bool> FolderHoldsDataFile(const std::string& folder);

// The name under which a file is to be reached: the name itself when a file of that name
// exists (or nothing in its directory matches), otherwise the one entry of its directory whose
// name equals it ignoring the case of a to z. When several entries match, none is guessed and
// the name itself comes back, so opening it reports the file as missing.
std::string FindNameIgnoringCase(const std::string& name);

// The directory part of a path with its slash ("" for a name in the current directory), and
// the name behind it.
std::pair<std::string, std::string> SplitPath(const std::string& path);

// The path of a file in a data folder; the folder "" is the current directory.
std::string PathInFolder(const std::string& folder, std::string_view name);

}  // namespace videoklub
