// The club's records let out as CSV (RFC 4180, UTF-8, CR LF line ends): the catalogue, one row
// per film in slot order, and the member register, one row per member in list order. The data
// files are read as the start reads them, opened for reading only (a file this user may read
// but not write exports all the same) and never written; no lock is taken, so the export
// works beside a running program, on the files as it last saved them.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "films/film_table.h"
#include "members/member_list.h"

namespace videoklub {

// The usual exit status for output that could not be written.
inline constexpr int OutputFailedStatus = 74;
// The usual exit status for a failure that another try may not meet: the file was being
// written in place by a save (or such a save was cut short) and could not be read whole.
inline constexpr int SaveUnderWayStatus = 75;

// A header row (the cards' labels), then one row per filled slot: slot, catalogue number,
// title, actors, genre letter and its name, status letter and its text.
void WriteFilmsCsv(const FilmTable& films, std::ostream& out);
// A header row, then one row per member from the head: position, name, card number, the ten
// title slots (empty where empty), the rental date as YYYY-MM-DD (empty for 0/0/0; a date no
// calendar has, only a damaged file holds, as the card shows it), status letter and its text.
void WriteMembersCsv(const MemberList& members, std::ostream& out);

// The rental date of the member export: ISO 8601 for a real date, empty for 0/0/0, d/m/y for
// anything else.
std::string ExportedDate(const RentalDate& date);

// Loads the file as the start would, into what `load` fills anew at each call, and makes sure
// that what it read is one state of the file, never part of the old contents and part of the
// new ones that a save in place writes over them: the session journal (beside the member file
// of dataFolder, found as the start finds it, never by resolving a name) marks such a save before
// its first byte is written and until both files are saved, and any write during the read moves the
// file's stamp. Where no journal can be kept, the save marks the file itself: it ends inside a
// record until the save is whole. A save still at work is waited for (the journal marks it, or
// the file ends inside a record while a program holds it); a save in place cut short (no program
// at work) is left for the next start to finish where the journal marks it, and nothing is
// exported (or checked); without a journal the file is refused as the start refuses it (100,
// cut short). True when the file was read whole; otherwise a line on error says why and what
// to do next (export again, check again), and status holds what to end with.
enum class ReadFor { Export, Check };
bool LoadedWhole(const std::string& dataFolder, const std::string& fileName,
                 std::uint8_t contentsId, const std::function<void()>& load, std::ostream& error,
                 int& status, ReadFor purpose = ReadFor::Export);

// "--export films" and "--export members" in the data folder ("" the current directory): the
// CSV on out, status 0. A file the start would refuse: the start's report line and a line in
// plain words on error, and the start's status (only the exported file is read). When a running
// program holds the folder, error says the export is of the files as last saved. A file that a
// save is writing in place is read again once the save is over; one it could not be read whole
// from for a few seconds, or whose save in place was cut short: a line on error and
// SaveUnderWayStatus, nothing on out. Output that cannot be written: a line on error and
// OutputFailedStatus.
int ExportFilms(const std::string& folder, std::ostream& out, std::ostream& error);
int ExportMembers(const std::string& folder, std::ostream& out, std::ostream& error);

}  // namespace videoklub
