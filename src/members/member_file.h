// The member file "Clanovi.dat": the whole member register read at start-up and written back
// at the end of work, one 2590-byte record per member (layout in member_file_format.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "members/member_list.h"

namespace videoklub {

inline constexpr std::string_view MemberFileName = "Clanovi.dat";
// Names the member file in the code location of an I/O-error report line.
inline constexpr std::uint16_t MemberFileId = 2;

// Empties the list and fills it from "Clanovi.dat" in the current directory, each record
// pushed at the head, so the file's last record ends up first. The file is closed again
// before it returns. A missing file, a cut record or any failed step ends the program through
// the I/O-error stop (2 missing, 100 a cut record); an exhausted heap through the heap stop.
// Stored name lengths above 20 read as 20; every status byte is kept as it is.
void LoadMembers(MemberList& list);

// Writes the list to "Clanovi.dat", head first, one record per member (an empty list leaves a
// file of 0 bytes); bytes behind each string's length are zero. The list is unchanged. Any
// failed step ends the program through the I/O-error stop, the previous file left in place.
void SaveMembers(MemberList& list);

}  // namespace videoklub
