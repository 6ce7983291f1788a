/*
 * Writes one data file's records as CSV on one stream, while notes and failures go to another, so
 * the CSV stays free of messages. Both exports take the same path: note a program at work, load
 * through LoadedWhole, write the rows, then let Finished decide the exit status. No row is written
 * before the load has succeeded, so a refused file leaves the output empty. LoadedWhole also
 * serves the check, which passes its own purpose and gets its own wording.
 */
#include "shell/club_export.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "films/film_card.h"
#include "films/film_file.h"
#include "members/member_card.h"
#include "members/member_file.h"
#include "shell/csv_text.h"
#include "shell/unreadable_file.h"
#include "storage/claim_query.h"
#include "storage/journal_reader.h"
#include "storage/record_file.h"

namespace videoklub {
namespace {

// Headings of the columns no card label names.
constexpr std::string_view SlotHeading = "Mesto";
constexpr std::string_view PositionHeading = "Redni broj";
constexpr std::string_view GenreNameHeading = "Zanr filma (naziv)";
constexpr std::string_view StatusTextHeading = "Status (tekst)";

// Kept here untranslated because both exports print it; each passes it through Translated at the
// moment of printing.
constexpr const char* RunningProgramNote = Untranslated(
    "the program is at work in this folder; exporting the files as it last saved them");

// While a save writes the file in place, the export waits for it: it reads again as long as
// the save lasts, up to this many times, a pause apart.
constexpr int ReadAttempts = 30;
// The last attempt gives up without pausing, so 30 attempts hold 29 pauses: about 2.9 seconds of
// waiting, plus the time the reads take.
constexpr auto PauseBetweenReads = std::chrono::milliseconds(100);

std::string Heading(std::string_view label) {
    return CsvPlainField(TrimmedLabel(label));
}

std::string Number(long value) {
    return std::to_string(value);
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Tells whether the stored numbers name a real day, which decides how ExportedDate writes them.
bool IsCalendarDate(const RentalDate& date) {
    constexpr int DaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be tested before it indexes DaysInMonth; month 0 or 13 would read outside the
    // array.
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    // The condition adds 1 as a number: February 2024 gives 28 + 1 = 29, February 1900 stays at
    // 28.
    const int days = DaysInMonth[date.month - 1] + (date.month == 2 && IsLeapYear(date.year));
    return date.day <= days;
}

// One test after all rows is enough, since a failed write leaves the stream in its failed state.
// The flush comes first so that a failure on still buffered rows shows up here too.
int Finished(std::ostream& out, std::ostream& error) {
    out.flush();
    if (!out) {
        // TRANSLATORS: what the system says of the failed write.
        error << "videoklub: "
              << Filled(Translated("the export could not be written: %s"), {SystemErrorText(errno)})
              << '\n';
        error.flush();
        return OutputFailedStatus;
    }
    return 0;
}

}  // namespace

void WriteFilmsCsv(const FilmTable& films, std::ostream& out) {
    out << CsvRow({CsvPlainField(SlotHeading), Heading(FilmCatalogueNumberLabel),
                   Heading(FilmTitleLabel), Heading(FilmActorsLabel), Heading(FilmGenreLabel),
                   CsvPlainField(GenreNameHeading), Heading(FilmStatusLabel),
                   CsvPlainField(StatusTextHeading)});
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        const Film& film = films[slot];
        // An empty title marks a free slot. It gets no row, but the numbering goes on: with slots
        // 0 and 2 filled, the rows are numbered 1 and 3.
        if (GetFilmTitle(film).Empty()) {
            continue;
        }
        const char genre = GetFilmGenre(film);
        const char status = GetFilmStatus(film);
        // Every status byte other than RentedOut gets the shelf text; the byte itself stands in
        // the column before, so an unknown one can still be seen.
        const std::string_view statusText =
            status == FilmStatus::RentedOut ? FilmRentedOutText : FilmOnShelfText;
        out << CsvRow(
            {Number(static_cast<long>(slot + 1)), CsvTextField(GetFilmCatalogueNumber(film).View()),
             CsvTextField(GetFilmTitle(film).View()), CsvTextField(GetFilmActors(film).View()),
             CsvTextField(std::string_view(&genre, 1)),
             CsvPlainField(TrimmedLabel(GenreText(genre).value_or(""))),
             CsvTextField(std::string_view(&status, 1)), CsvPlainField(TrimmedLabel(statusText))});
    }
}

// Returns true only for a load that succeeded with no save marked before or after it and the
// file's stamp unchanged. The load may run many times, so it must begin from an empty table or
// list on each call. On false, status holds the reason and error has been told.
bool LoadedWhole(const std::string& dataFolder, const std::string& fileName,
                 std::uint8_t contentsId, const std::function<void()>& load, std::ostream& error,
                 int& status, ReadFor purpose) {
    const bool exporting = purpose == ReadFor::Export;
    // The journal of the folder, found by the claim's rules (claim_query.h).
    const std::string filmName = FilmFile(dataFolder, FileAccess::ReadOnly).FileName();
    const std::string memberName = MemberFile(dataFolder, FileAccess::ReadOnly).FileName();
    // Looks the journal up anew on each call, so that a save begun or ended since the last look is
    // noticed.
    const auto marksSave = [&] {
        return MarksSaveInPlace(ReadersJournal(filmName, memberName), contentsId);
    };
    for (int attempt = 1;; ++attempt) {
        const std::optional<FileStamp> before = StampOf(fileName);
        bool marked = marksSave();
        if (!marked) {
            // Messages are held back here, because a failure seen in the middle of a save may
            // vanish on the next attempt. Only the attempt that counts passes them on.
            std::ostringstream loadError;
            status = 0;
            const bool loaded = LoadedOrReported(load, fileName, loadError, loadError, status);
            // The second look catches a save that began after the first one; the stamp catches a
            // change even if the save also ended in between.
            marked = marksSave();
            const bool unchanged = StampOf(fileName) == before;
            // Where no journal can be kept, a save in place marks the file itself: it ends
            // inside a record until the save is whole. Beside a program at work, such a file is
            // waited for as one the journal marks; with none at work, it was cut short and is
            // refused as the start refuses it.
            const bool savedBeside =
                !loaded && status == ShortReadError && ClaimedByRunningProgram(fileName);
            // The file held still, so this result is final, whether good or bad. A file without a
            // stamp both before and after also counts as unchanged, so its load error is reported
            // at once instead of after 30 attempts.
            if (!marked && unchanged && !savedBeside) {
                error << loadError.str();
                return loaded;
            }
        }
        // With no program at work nobody is there to finish the marked save, so waiting would not
        // help.
        if (marked && !ClaimedByRunningProgram(fileName)) {
            // TRANSLATORS: the data file's path.
            error << "videoklub: "
                  << Filled(exporting ? Translated("a save that writes %s in place was cut short, "
                                                   "and the file may be part old, part new; "
                                                   "start the program once to finish that save, "
                                                   "then export")
                                      : Translated("a save that writes %s in place was cut short, "
                                                   "and the file may be part old, part new; "
                                                   "start the program once to finish that save, "
                                                   "then check again"),
                            {fileName})
                  << '\n';
            status = SaveUnderWayStatus;
            return false;
        }
        if (attempt == ReadAttempts) {
            // TRANSLATORS: the data file's path.
            error << "videoklub: "
                  << Filled(exporting ? Translated("%s is being saved and changed while it was "
                                                   "read; export again once the save is over")
                                      : Translated("%s is being saved and changed while it was "
                                                   "read; check again once the save is over"),
                            {fileName})
                  << '\n';
            status = SaveUnderWayStatus;
            return false;
        }
        std::this_thread::sleep_for(PauseBetweenReads);
    }
}

std::string ExportedDate(const RentalDate& date) {
    // A date equal to the default one becomes an empty field.
    if (date == RentalDate{}) {
        return "";
    }
    char text[32];
    // Day 5, month 3, year 1998 becomes 1998-03-05. Day 31, month 2, year 1998 is no real day and
    // stays 31/2/1998, so the odd values remain visible in the export.
    if (IsCalendarDate(date)) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    } else {
        std::snprintf(text, sizeof text, "%d/%d/%d", date.day, date.month, date.year);
    }
    return text;
}

void WriteMembersCsv(const MemberList& members, std::ostream& out) {
    std::vector<std::string> heading = {CsvPlainField(PositionHeading), Heading(MemberNameLabel),
                                        Heading(MemberCardLabel)};
    // One column for each title slot, numbered from 1. Heading and rows are built separately, so a
    // column added or moved in one must be changed in the other.
    for (int slot = 1; slot <= RentedTitleSlotCount; ++slot) {
        heading.push_back(
            CsvPlainField(std::string(TrimmedLabel(MemberTitlesHeading)) + " " + Number(slot)));
    }
    heading.push_back(Heading(MemberDateLabel));
    heading.push_back(Heading(MemberStatusLabel));
    heading.push_back(CsvPlainField(StatusTextHeading));
    out << CsvRow(heading);

    long position = 0;
    RentedTitles titles;
    RentalDate date;
    std::vector<std::string> row;
    // Positions count from the head of the list, which is the file's last record, so they run
    // against the record order.
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        const Member& member = node->member;
        GetRentedTitles(member, titles);
        GetRentalDate(member, date);
        const char status = GetMemberStatus(member);
        row = {Number(++position), CsvTextField(GetMemberName(member).View()),
               Number(GetCardNumber(member))};
        // Empty slots add a field too; without it the date and status would slide under the title
        // headings.
        for (const RentedTitle& title : titles.slots) {
            row.push_back(CsvTextField(title.View()));
        }
        row.push_back(CsvPlainField(ExportedDate(date)));
        row.push_back(CsvTextField(std::string_view(&status, 1)));
        row.push_back(CsvPlainField(
            TrimmedLabel(status == MemberStatus::NotPaid ? MemberNotPaidText : MemberNoDebtText)));
        out << CsvRow(row);
    }
}

int ExportFilms(const std::string& folder, std::ostream& out, std::ostream& error) {
    FilmFile filmFile(folder, FileAccess::ReadOnly);
    if (ClaimedByRunningProgram(filmFile.FileName())) {
        error << "videoklub: " << Translated(RunningProgramNote) << '\n';
    }
    FilmTable films{};
    int status = 0;
    const auto load = [&] {
        // Clears what an earlier attempt may have left, as LoadedWhole can call this again.
        films = FilmTable{};
        LoadFilms(films, filmFile);
    };
    if (!LoadedWhole(folder, filmFile.FileName(), FilmContentsId, load, error, status)) {
        return status;
    }
    WriteFilmsCsv(films, out);
    return Finished(out, error);
}

int ExportMembers(const std::string& folder, std::ostream& out, std::ostream& error) {
    MemberFile memberFile(folder, FileAccess::ReadOnly);
    if (ClaimedByRunningProgram(memberFile.FileName())) {
        error << "videoklub: " << Translated(RunningProgramNote) << '\n';
    }
    auto members = std::make_unique<MemberList>();
    int status = 0;
    const auto load = [&] {
        // A fresh list for each attempt, so that members from an abandoned read are not exported
        // along with the new ones.
        members = std::make_unique<MemberList>();
        LoadMembers(*members, memberFile);
    };
    if (!LoadedWhole(folder, memberFile.FileName(), MemberContentsId, load, error, status)) {
        return status;
    }
    WriteMembersCsv(*members, out);
    return Finished(out, error);
}

}  // namespace videoklub
