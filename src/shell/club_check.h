// The check of a club's two data files: read as the start reads them, then held against the
// rules the program's own commands keep, with one finding per line for each record that
// breaks one. It takes no lock and writes nothing, so it can run beside a working program and
// on any folder (a backup, a copy).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "films/film_table.h"
#include "members/member_list.h"

namespace videoklub {

// Exit status of a check that found something.
inline constexpr int CheckFindingsStatus = 1;

// Every finding of the loaded club, films first in slot order, then the members from the
// head; each names its file and record (a member also by its place in the list and its name)
// and what is wrong. Empty for a sound club.
std::vector<std::string> ClubFindings(const FilmTable& films, const MemberList& members);

// "--check [FOLDER]" ("" the current directory): both files looked at, then the films loaded,
// then the members, as at the start, each read whole (a save in place at work is waited for,
// one cut short refused with SaveUnderWayStatus, as the export does). A file the start would
// refuse: the start's report line and a line in plain words on error (with, for a missing
// file or folder, how to name another folder), and the start's status.
// The files are opened for reading only, so a file this user may read but not write is
// checked all the same; since the start would refuse it, a finding says so, ahead of the
// records' findings ("Filmovi.dat: can be read but not written; ..."), and so does a film file
// of more than 30 records, which the next save cuts to 30.
// Otherwise the findings on out, one a line, and CheckFindingsStatus, or 0 for none. Error
// says, in this order: that a program is at work in the folder (first of all), the session
// journal that waits beside the member file and each one set aside, and the folder read with
// the number of findings, followed by one line for each kind found that says what mends it.
// Output that cannot be written: a line on error and OutputFailedStatus.
int CheckClub(const std::string& folder, std::ostream& out, std::ostream& error);

}  // namespace videoklub
