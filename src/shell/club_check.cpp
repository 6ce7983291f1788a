#include "shell/club_check.h"

#include <cerrno>
#include <cstdio>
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

namespace videoklub {
namespace {

std::string Quoted(std::string_view cp437) {
    return "\"" + ScreenText(cp437) + "\"";
}

std::string ByteText(char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(byte));
    return text;
}

std::string FilmPlace(std::size_t slot, const Film& film) {
    std::string place = std::string(FilmFileName) + " record " + std::to_string(slot + 1);
    if (!GetFilmTitle(film).Empty()) {
        place += " " + Quoted(GetFilmTitle(film).View());
    }
    return place + ": ";
}

bool IsFilmStatus(char status) {
    return status == FilmStatus::OnShelf || status == FilmStatus::RentedOut;
}

bool IsMemberStatus(char status) {
    return status == MemberStatus::NoDebt || status == MemberStatus::NotPaid;
}

void CheckFilms(const FilmTable& films, const std::unordered_set<std::string>& heldTitles,
                std::vector<std::string>& findings) {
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
                findings.push_back(place + "empty title between films");
            }
            continue;
        }
        if (const auto [at, first] = titles.emplace(title, slot); !first) {
            findings.push_back(place + "title also in record " + std::to_string(at->second + 1));
        }
        const std::string number = GetFilmCatalogueNumber(film).Text();
        if (!number.empty()) {
            if (const auto [at, first] = numbers.emplace(number, slot); !first) {
                findings.push_back(place + "catalogue number " + Quoted(number) +
                                   " also in record " + std::to_string(at->second + 1));
            }
        }
        if (!IsGenreCode(GetFilmGenre(film))) {
            findings.push_back(place + "unknown genre byte " + ByteText(GetFilmGenre(film)));
        }
        if (!IsFilmStatus(GetFilmStatus(film))) {
            findings.push_back(place + "unknown status byte " + ByteText(GetFilmStatus(film)));
        }
        if (GetFilmStatus(film) == FilmStatus::RentedOut && !heldTitles.contains(title)) {
            findings.push_back(place + "rented out (Z) but no member's titles name it");
        }
    }
}

void CheckMembers(const MemberList& members, const std::unordered_set<std::string>& filmTitles,
                  std::vector<std::string>& findings) {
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
        const std::string place = std::string(MemberFileName) + " record " +
                                  std::to_string(record) + ", member " + std::to_string(position) +
                                  " " + Quoted(GetMemberName(member).View()) + ": ";
        const std::int16_t card = GetCardNumber(member);
        if (card <= 0) {
            findings.push_back(place + "card number " + std::to_string(card) + " is not above 0");
        }
        if (const auto [at, first] = cards.emplace(card, record); !first) {
            findings.push_back(place + "card number " + std::to_string(card) + " also in record " +
                               std::to_string(at->second));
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
                findings.push_back(place + "title " + std::to_string(slot) + " " +
                                   Quoted(title.View()) + " names no film");
            }
        }
        const char status = GetMemberStatus(member);
        if (!IsMemberStatus(status)) {
            findings.push_back(place + "unknown status byte " + ByteText(status));
        } else if (holdsTitles && status == MemberStatus::NoDebt) {
            findings.push_back(place + "holds titles but its status is D");
        } else if (!holdsTitles && status == MemberStatus::NotPaid) {
            findings.push_back(place + "status N without titles");
        }
    }
}

// The line for a data file that can be read but not written: the program's start opens both
// files for writing too, as its end of work writes them back, and refuses one it cannot.
std::string UnwritableFinding(std::string_view file, int refusal) {
    return std::string(file) +
           ": can be read but not written; the program's start needs to write it and would "
           "stop with " +
           std::to_string(refusal);
}

// The start's order: a look at both files, then the films loaded, then the members, each for
// reading only; a file the start could not also write adds its line to findings.
bool Loaded(FilmTable& films, MemberList& members, const std::string& folder, std::ostream& out,
            std::ostream& error, int& status, std::vector<std::string>& findings) {
    FilmFile filmFile(folder, FileAccess::ReadOnly);
    MemberFile memberFile(folder, FileAccess::ReadOnly);
    const bool loaded =
        LoadedOrReported([&] { LookAtDataFile(filmFile.FileName(), FilmFileId); },
                         filmFile.FileName(), out, error, status) &&
        LoadedOrReported([&] { LookAtDataFile(memberFile.FileName(), MemberFileId); },
                         memberFile.FileName(), out, error, status) &&
        LoadedOrReported([&] { LoadFilms(films, filmFile); }, filmFile.FileName(), out, error,
                         status) &&
        LoadedOrReported([&] { LoadMembers(members, memberFile); }, memberFile.FileName(), out,
                         error, status);
    if (loaded && filmFile.WriteRefusal() != 0) {
        findings.push_back(UnwritableFinding(FilmFileName, filmFile.WriteRefusal()));
    }
    if (loaded && memberFile.WriteRefusal() != 0) {
        findings.push_back(UnwritableFinding(MemberFileName, memberFile.WriteRefusal()));
    }
    return loaded;
}

}  // namespace

std::vector<std::string> ClubFindings(const FilmTable& films, const MemberList& members) {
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
    std::vector<std::string> findings;
    CheckFilms(films, heldTitles, findings);
    CheckMembers(members, filmTitles, findings);
    return findings;
}

int CheckClub(const std::string& folder, std::ostream& out, std::ostream& error) {
    FilmTable films{};
    MemberList members;
    int status = 0;
    std::vector<std::string> findings;
    if (Loaded(films, members, folder, out, error, status, findings)) {
        for (std::string& finding : ClubFindings(films, members)) {
            findings.push_back(std::move(finding));
        }
        for (const std::string& finding : findings) {
            out << finding << '\n';
        }
        if (findings.empty()) {
            out << "videoklub: no findings in " << FilmFileName << " and " << MemberFileName
                << '\n';
        }
        status = findings.empty() ? 0 : CheckFindingsStatus;
    }
    out.flush();
    if (!out) {
        error << "videoklub: the check could not be written: " << SystemErrorText(errno) << '\n';
        error.flush();
        return OutputFailedStatus;
    }
    return status;
}

}  // namespace videoklub
