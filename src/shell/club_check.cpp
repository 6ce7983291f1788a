#include "shell/club_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/messages.h"
#include "films/film_file.h"
#include "members/member_file.h"
#include "shell/club_export.h"
#include "shell/csv_text.h"
#include "shell/unreadable_file.h"
#include "storage/claim_query.h"
#include "storage/data_file_names.h"
#include "storage/folder_paths.h"
#include "storage/journal_listing.h"
#include "storage/own_commands.h"
#include "storage/record_file.h"

namespace videoklub {
namespace {

// The kinds of finding, each with its own way to mend it.
enum class Kind {
    FileTooLong,
    EmptySlot,
    FilmTwice,
    FilmData,
    MemberTitles,
    CardNumber,
    Unwritable,
};

struct Finding {
    Kind kind;
    std::string text;
};
using Findings = std::vector<Finding>;

std::string Quoted(std::string_view cp437) {
    return "\"" + ScreenText(cp437) + "\"";
}

std::string ByteText(char byte) {
    char text[8];
    // The cast keeps a byte above 0x7F from being sign-extended: where char is signed, 0xE6 would
    // otherwise be formatted as 0xFFFFFFE6 and cut short by the buffer.
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(byte));
    return text;
}

// "Filmovi.dat record 3 "TITLE": ", where a finding of the film file stands.
std::string FilmPlace(std::size_t slot, const Film& film) {
    const std::string record = std::to_string(slot + 1);
    // TRANSLATORS: the film file's name and the record's number (1 is the first), then the
    // film's title in quotes.
    return (GetFilmTitle(film).Empty()
                ? Filled(Translated("%s record %s"), {FilmFileName, record})
                : Filled(Translated("%s record %s %s"),
                         {FilmFileName, record, Quoted(GetFilmTitle(film).View())})) +
           ": ";
}

bool IsFilmStatus(char status) {
    return status == FilmStatus::OnShelf || status == FilmStatus::RentedOut;
}

// MemberStatus::Unset, which the renting command accepts, is not among these, so a member that has
// it gets a finding.
bool IsMemberStatus(char status) {
    return status == MemberStatus::NoDebt || status == MemberStatus::NotPaid;
}

void CheckFilms(const FilmTable& films, const std::unordered_set<std::string>& heldTitles,
                Findings& findings) {
    std::size_t lastFilm = 0;
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        if (!GetFilmTitle(films[slot]).Empty()) {
            lastFilm = slot + 1;
        }
    }
    std::unordered_map<std::string, std::size_t> titles;
    std::unordered_map<std::string, std::size_t> numbers;
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        const Film& film = films[slot];
        const std::string place = FilmPlace(slot, film);
        const std::string title = GetFilmTitle(film).Text();
        if (title.empty()) {
            if (slot + 1 < lastFilm) {
                findings.push_back(
                    {Kind::EmptySlot, place + Translated("empty title between films")});
            }
            continue;
        }
        if (const auto [at, first] = titles.emplace(title, slot); !first) {
            findings.push_back(
                {Kind::FilmTwice, place + Filled(Translated("title also in record %s"),
                                                 {std::to_string(at->second + 1)})});
        }
        const std::string number = GetFilmCatalogueNumber(film).Text();
        if (!number.empty()) {
            if (const auto [at, first] = numbers.emplace(number, slot); !first) {
                // TRANSLATORS: the catalogue number in quotes, and the other record's number.
                findings.push_back(
                    {Kind::FilmTwice,
                     place + Filled(Translated("catalogue number %s also in record %s"),
                                    {Quoted(number), std::to_string(at->second + 1)})});
            }
        }
        if (!IsGenreCode(GetFilmGenre(film))) {
            findings.push_back({Kind::FilmData, place + Filled(Translated("unknown genre byte %s"),
                                                               {ByteText(GetFilmGenre(film))})});
        }
        if (!IsFilmStatus(GetFilmStatus(film))) {
            findings.push_back({Kind::FilmData, place + Filled(Translated("unknown status byte %s"),
                                                               {ByteText(GetFilmStatus(film))})});
        }
        if (GetFilmStatus(film) == FilmStatus::RentedOut && !heldTitles.contains(title)) {
            findings.push_back(
                {Kind::FilmData,
                 place + Translated("rented out (Z) but no member's titles name it")});
        }
    }
}

void CheckMembers(const MemberList& members, const std::unordered_set<std::string>& filmTitles,
                  Findings& findings) {
    const long count = [&] {
        long n = 0;
        for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
            ++n;
        }
        return n;
    }();
    // The list holds the file's records in reverse: its head is the last record.
    std::unordered_map<std::int16_t, long> cards;
    long position = 0;
    RentedTitles titles;
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        ++position;
        const Member& member = node->member;
        const long record = count - position + 1;
        // TRANSLATORS: the member file's name, the record's number, the member's position in
        // the list (1 is the first) and the member's name in quotes.
        const std::string place =
            Filled(Translated("%s record %s, member %s %s"),
                   {MemberFileName, std::to_string(record), std::to_string(position),
                    Quoted(GetMemberName(member).View())}) +
            ": ";
        const std::int16_t card = GetCardNumber(member);
        if (card <= 0) {
            findings.push_back(
                {Kind::CardNumber, place + Filled(Translated("card number %s is not above 0"),
                                                  {std::to_string(card)})});
        }
        if (const auto [at, first] = cards.emplace(card, record); !first) {
            findings.push_back(
                {Kind::CardNumber,
                 place + Filled(Translated("card number %s also in record %s"),
                                {std::to_string(card), std::to_string(at->second)})});
        }
        GetRentedTitles(member, titles);
        bool holdsTitles = false;
        for (int slot = 1; slot <= RentedTitleSlotCount; ++slot) {
            const RentedTitle& title = titles.Slot(slot);
            if (title.Empty()) {
                continue;
            }
            holdsTitles = true;
            if (!filmTitles.contains(title.Text())) {
                // TRANSLATORS: the title's slot (1 to 10), and the title in quotes.
                findings.push_back({Kind::MemberTitles,
                                    place + Filled(Translated("title %s %s names no film"),
                                                   {std::to_string(slot), Quoted(title.View())})});
            }
        }
        const char status = GetMemberStatus(member);
        if (!IsMemberStatus(status)) {
            findings.push_back(
                {Kind::MemberTitles,
                 place + Filled(Translated("unknown status byte %s"), {ByteText(status)})});
        } else if (holdsTitles && status == MemberStatus::NoDebt) {
            findings.push_back(
                {Kind::MemberTitles, place + Translated("holds titles but its status is D")});
        } else if (!holdsTitles && status == MemberStatus::NotPaid) {
            findings.push_back({Kind::MemberTitles, place + Translated("status N without titles")});
        }
    }
}

// The line for a data file that can be read but not written: the program's start opens both
// files for writing too, as its end of work writes them back, and refuses one it cannot.
std::string UnwritableFinding(std::string_view file, int refusal) {
    // TRANSLATORS: the data file's name, and the exit status the start would end with.
    return Filled(Translated("%s: can be read but not written; the program's start needs to "
                             "write it and would stop with %s"),
                  {file, std::to_string(refusal)});
}

// What mends each kind of finding: the menu key that does it, or the step of the manual page.
std::string Mending(Kind kind, const std::string& fileName) {
    switch (kind) {
        case Kind::FileTooLong:
            // TRANSLATORS: the film file as a shell takes it.
            return Filled(Translated("a film file of more than 30 records: the program reads the "
                                     "first 30, and its next save keeps only those; keep a copy "
                                     "of %s before the next start if the records behind them "
                                     "matter"),
                          {ShellWord(fileName)});
        case Kind::EmptySlot:
            // TRANSLATORS: the command that shows the manual page, whose section is named.
            return Filled(Translated("an empty slot between films: no menu key fills one; bring "
                                     "back the files of a sound day from Kopije/ (the section "
                                     "BACKUPS of %s)"),
                          {ManualCommand()});
        case Kind::FilmTwice:
            return Translated(
                "a title or a catalogue number on two films: give one of them "
                "another with key 6 of the films menu (change a film), at the "
                "position of its record");
        case Kind::FilmData:
            return Translated(
                "a film with an unknown genre or status byte, or rented out though "
                "no member holds it: enter its data anew with key 6 of the films "
                "menu (change a film), at the position of its record; it stands on "
                "the shelf afterwards");
        case Kind::MemberTitles:
            return Translated(
                "a member whose titles or status do not fit: key 5 of the members "
                "menu (return cassettes), with the member's card number, clears the "
                "titles and the debt and puts the films back on the shelf; rent "
                "them again with key 4");
        case Kind::CardNumber:
            // TRANSLATORS: the command that shows the manual page, whose section is named.
            return Filled(Translated("a card number not above 0, or on two members: no menu key "
                                     "changes a card number; delete the member with key 2 of the "
                                     "members menu while it is member 1 and enrol it anew with "
                                     "key 1, or bring back the files of a sound day from Kopije/ "
                                     "(the section BACKUPS of %s)"),
                          {ManualCommand()});
        case Kind::Unwritable:
            return Translated(
                "a data file that can be read but not written: give the user who "
                "runs videoklub permission to write it (chmod u+w, as its owner), "
                "or copy the club to a disk that can be written");
    }
    return "";
}

// The look at both files, then the films loaded whole, then the members, each for reading
// only, as the start does; a file the start could not also write adds its finding. A file the
// start would refuse: its report line and the line in plain words on error, and its status.
bool Loaded(FilmTable& films, MemberList& members, FilmFile& filmFile, MemberFile& memberFile,
            std::ostream& error, int& status, Findings& findings) {
    // The folder the files' names lie in, whose journal marks a save in place (club_export.h).
    const std::string journalFolder = SplitPath(memberFile.FileName()).first;
    auto loadedMembers = std::make_unique<MemberList>();
    const bool loaded =
        LoadedOrReported([&] { LookAtDataFile(filmFile.FileName(), FilmFileId); },
                         filmFile.FileName(), error, error, status) &&
        LoadedOrReported([&] { LookAtDataFile(memberFile.FileName(), MemberFileId); },
                         memberFile.FileName(), error, error, status) &&
        LoadedWhole(
            journalFolder, filmFile.FileName(), FilmContentsId,
            [&] {
                films = FilmTable{};
                LoadFilms(films, filmFile);
            },
            error, status, ReadFor::Check) &&
        LoadedWhole(
            journalFolder, memberFile.FileName(), MemberContentsId,
            [&] {
                loadedMembers = std::make_unique<MemberList>();
                LoadMembers(*loadedMembers, memberFile);
            },
            error, status, ReadFor::Check);
    if (!loaded) {
        return false;
    }
    members.head = loadedMembers->head;
    loadedMembers->head = nullptr;
    if (const auto stamp = StampOf(filmFile.FileName());
        stamp && stamp->size > static_cast<std::int64_t>(FilmTableSize * FilmRecordSize)) {
        const auto records =
            (static_cast<std::size_t>(stamp->size) + FilmRecordSize - 1) / FilmRecordSize;
        findings.push_back(
            {Kind::FileTooLong,
             // TRANSLATORS: the film file's name, and how many records it holds (more than 30).
             Filled(Translated("%s: %s records, more than the 30 the catalogue holds; the next "
                               "save keeps the first 30"),
                    {FilmFileName, std::to_string(records)})});
    }
    if (filmFile.WriteRefusal() != 0) {
        findings.push_back(
            {Kind::Unwritable, UnwritableFinding(FilmFileName, filmFile.WriteRefusal())});
    }
    if (memberFile.WriteRefusal() != 0) {
        findings.push_back(
            {Kind::Unwritable, UnwritableFinding(MemberFileName, memberFile.WriteRefusal())});
    }
    return true;
}

Findings RecordFindings(const FilmTable& films, const MemberList& members) {
    std::unordered_set<std::string> filmTitles;
    for (const Film& film : films) {
        if (!GetFilmTitle(film).Empty()) {
            filmTitles.insert(GetFilmTitle(film).Text());
        }
    }
    std::unordered_set<std::string> heldTitles;
    RentedTitles titles;
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        GetRentedTitles(node->member, titles);
        for (const RentedTitle& title : titles.slots) {
            if (!title.Empty()) {
                heldTitles.insert(title.Text());
            }
        }
    }
    Findings findings;
    CheckFilms(films, heldTitles, findings);
    CheckMembers(members, filmTitles, findings);
    return findings;
}

std::string LocalTime(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&time, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    }
    return text;
}

// The lines on the session journals of the folder the files' names lie in (found as the start
// finds them, claim_query.h): the one that waits for the next start (or that the running
// program writes), and those kept aside, with what each means.
void TellJournals(const std::string& filmName, const std::string& memberName, bool programAtWork,
                  std::ostream& error) {
    const ReadersJournalPlace place = FindReadersJournalPlace(filmName, memberName);
    if (!place.folder.Valid()) {
        return;
    }
    const std::string journalFolder = SplitPath(memberName).first;
    const std::string where = AbsolutePath(journalFolder.empty() ? "." : journalFolder);
    if (const auto waiting = WaitingJournal(place.folder, place.dataFileBytes)) {
        const std::string commands = std::to_string(waiting->finishedCommands);
        if (programAtWork) {
            // TRANSLATORS: the journal's folder, and the number of commands.
            error << "videoklub: "
                  << Filled(Translated("the session at work keeps its journal in %s (finished "
                                       "commands: %s); the files checked hold that work once key "
                                       "3 of its main menu has saved it"),
                            {where, commands})
                  << '\n';
        } else if (waiting->usable) {
            // TRANSLATORS: the journal's folder, when it was last written, and the number of
            // commands.
            error << "videoklub: "
                  << Filled(Translated("a session journal waits in %s (last written %s, finished "
                                       "commands: %s): the files checked do not hold that work "
                                       "yet; the next start of videoklub there saves it when the "
                                       "files still hold what the journal was written on, so "
                                       "start the program once before mending anything"),
                            {where, LocalTime(waiting->writtenAt), commands})
                  << '\n';
        } else {
            // TRANSLATORS: the journal's name, its folder, and why it cannot be applied.
            error << "videoklub: "
                  << Filled(Translated("%s in %s is no journal the program can apply (%s); the "
                                       "next start keeps it aside and leaves the files as they "
                                       "are"),
                            {waiting->name, where, waiting->why})
                  << '\n';
        }
    }
    for (const JournalSummary& aside : AsideJournals(place.folder, place.dataFileBytes)) {
        const std::string what =
            aside.usable
                ? Filled(Translated("last written %s, finished commands: %s"),
                         {LocalTime(aside.writtenAt), std::to_string(aside.finishedCommands)})
                : Filled(Translated("last written %s, not readable: %s"),
                         {LocalTime(aside.writtenAt), aside.why});
        // TRANSLATORS: the journal's name, its folder, and what is known of it.
        error << "videoklub: "
              << Filled(Translated("%s in %s is a session journal that was set aside, not applied "
                                   "(%s): its work is not in the files; it is kept only to be "
                                   "looked at, and can be removed once the files are known good"),
                        {aside.name, where, what})
              << '\n';
    }
}

}  // namespace

std::vector<std::string> ClubFindings(const FilmTable& films, const MemberList& members) {
    std::vector<std::string> texts;
    for (Finding& finding : RecordFindings(films, members)) {
        texts.push_back(std::move(finding.text));
    }
    return texts;
}

int CheckClub(const std::string& folder, std::ostream& out, std::ostream& error) {
    FilmFile filmFile(folder, FileAccess::ReadOnly);
    MemberFile memberFile(folder, FileAccess::ReadOnly);
    const std::string where = AbsolutePath(folder.empty() ? "." : folder);
    const bool programAtWork = ClaimedByRunningProgram(filmFile.FileName()) ||
                               ClaimedByRunningProgram(memberFile.FileName());
    if (programAtWork) {
        error << "videoklub: "
              << Filled(Translated("the program is at work in %s; checking the files as it last "
                                   "saved them"),
                        {where})
              << '\n';
    }
    FilmTable films{};
    MemberList members;
    int status = 0;
    Findings findings;
    if (!Loaded(films, members, filmFile, memberFile, error, status, findings)) {
        if (status == FileNotFoundError || status == PathNotFoundError) {
            // TRANSLATORS: the folder, and the program's command.
            error << "videoklub: "
                  << Filled(Translated("the check reads the data files of %s; run it in a club's "
                                       "data folder, or name the folder: %s --check FOLDER"),
                            {where, OwnCommand("videoklub")})
                  << '\n';
        }
        error.flush();
        return status;
    }
    for (Finding& finding : RecordFindings(films, members)) {
        findings.push_back(std::move(finding));
    }
    for (const Finding& finding : findings) {
        out << finding.text << '\n';
    }
    out.flush();
    if (!out) {
        // TRANSLATORS: what the system says of the failed write.
        error << "videoklub: "
              << Filled(Translated("the check could not be written: %s"), {SystemErrorText(errno)})
              << '\n';
        error.flush();
        return OutputFailedStatus;
    }
    TellJournals(filmFile.FileName(), memberFile.FileName(), programAtWork, error);
    if (findings.empty()) {
        // TRANSLATORS: the two data files' names, and their folder.
        error << "videoklub: "
              << Filled(Translated("no findings in %s and %s in %s"),
                        {FilmFileName, MemberFileName, where})
              << '\n';
    } else {
        // TRANSLATORS: the two data files' names, their folder, and the number of findings.
        error << "videoklub: "
              << Filled(Translated("findings in %s and %s in %s: %s; what mends each kind:"),
                        {FilmFileName, MemberFileName, where, std::to_string(findings.size())})
              << '\n';
        std::vector<Kind> told;
        for (const Finding& finding : findings) {
            if (std::find(told.begin(), told.end(), finding.kind) == told.end()) {
                told.push_back(finding.kind);
                error << "videoklub: " << Mending(finding.kind, filmFile.FileName()) << '\n';
            }
        }
    }
    error.flush();
    return findings.empty() ? 0 : CheckFindingsStatus;
}

}  // namespace videoklub
