#include "shell/demo_club.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "films/film.h"
#include "films/film_file.h"
#include "films/film_table.h"
#include "members/member.h"
#include "members/member_file.h"
#include "members/member_list.h"

namespace videoklub {
namespace {

struct DemoFilm {
    std::string_view title;
    std::string_view actors;
    char genre;
    char status;
    std::string_view catalogueNumber;
};

// Oldest first; the last one added stands in slot 1. Every genre is there, and the three
// films out on rent are the ones the first member holds.
constexpr std::array DemoFilms{
    DemoFilm{"LETO NA DUNAVU", "Milena Jaksic, Bora Stanic", GenreCode::Drama, FilmStatus::OnShelf,
             "VK-101"},
    DemoFilm{"KAPETAN SA SAVE", "Radoje Vukic, Zorka Petkov", GenreCode::Comedy,
             FilmStatus::RentedOut, "VK-102"},
    DemoFilm{"POSLEDNJI VOZ ZA NIS", "Dusan Verovic, Ljilja Brankov", GenreCode::Action,
             FilmStatus::RentedOut, "VK-103"},
    DemoFilm{"ZVEZDE NAD KOPAONIKOM", "Nada Ilin, Vuk Dragas", GenreCode::ScienceFiction,
             FilmStatus::OnShelf, "VK-104"},
    DemoFilm{"SENKA U MAGLI", "Goran Sipic, Tamara Lekic", GenreCode::Thriller, FilmStatus::OnShelf,
             "VK-105"},
    DemoFilm{"SVADBA U SELU", "Mile Kostin, Stana Buric", GenreCode::Comedy, FilmStatus::OnShelf,
             "VK-106"},
    DemoFilm{"ROBOT IZ ZEMUNA", "Ivan Markov, Lela Tomin", GenreCode::ScienceFiction,
             FilmStatus::OnShelf, "VK-107"},
    DemoFilm{"NOCNA SMENA", "Sasa Radin, Vera Jovin", GenreCode::Thriller, FilmStatus::RentedOut,
             "VK-108"},
};

struct DemoMember {
    std::string_view name;
    std::int16_t cardNumber;
    bool holdsRentedFilms;
};

// In the order of their cards.
constexpr std::array DemoMembers{
    DemoMember{"Lazarevic Vesna", 101, true},
    DemoMember{"Ristic Bojan", 102, false},
    DemoMember{"Mitrovic Zorica", 103, false},
    DemoMember{"Pavlovic Nenad", 104, false},
};
constexpr RentalDate DemoRentalDate{14, 3, 2025};

constexpr std::string_view FilmFileNameFolded = "filmovi.dat";
constexpr std::string_view MemberFileNameFolded = "clanovi.dat";

bool EqualsFolded(std::string_view name, std::string_view folded) {
    if (name.size() != folded.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != folded[i]) {
            return false;
        }
    }
    return true;
}

// Whether the directory holds anything named like a data file; nullopt when it cannot be read.
std::optional<bool> HoldsDataFiles(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) {
        return std::nullopt;
    }
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (EqualsFolded(name, FilmFileNameFolded) || EqualsFolded(name, MemberFileNameFolded)) {
            return true;
        }
    }
    if (error) {
        return std::nullopt;
    }
    return false;
}

void FillDemoFilms(FilmTable& table) {
    for (const DemoFilm& demo : DemoFilms) {
        Film film;
        InitFilm(film);
        SetFilmTitle(film, demo.title);
        SetFilmActors(film, demo.actors);
        SetFilmGenre(film, demo.genre);
        SetFilmStatus(film, demo.status);
        SetFilmCatalogueNumber(film, demo.catalogueNumber);
        InsertFilmAtFront(film, table);
    }
}

void FillDemoMembers(MemberList& list) {
    RentedTitles rented;
    int slot = 1;
    for (const DemoFilm& demo : DemoFilms) {
        if (demo.status == FilmStatus::RentedOut) {
            rented.Slot(slot++) = demo.title;
        }
    }
    for (const DemoMember& demo : DemoMembers) {
        OwnedMemberNode node = NewMemberNode();
        Member& member = node->member;
        SetMemberName(member, demo.name);
        SetCardNumber(member, demo.cardNumber);
        if (demo.holdsRentedFilms) {
            SetRentedTitles(member, rented);
            SetRentalDate(member, DemoRentalDate);
            SetMemberStatus(member, MemberStatus::NotPaid);
        } else {
            SetMemberStatus(member, MemberStatus::NoDebt);
        }
        PushMember(list, std::move(node));
    }
}

// Makes a directory current for the lifetime of the object and the previous one current again
// afterwards.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::filesystem::path& directory, std::error_code& error)
        : previous_(std::filesystem::current_path(error)) {
        if (!error) {
            std::filesystem::current_path(directory, error);
            entered_ = !error;
        }
    }
    ~CurrentDirectory() {
        if (entered_) {
            std::error_code ignored;
            std::filesystem::current_path(previous_, ignored);
        }
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    std::filesystem::path previous_;
    bool entered_ = false;
};

}  // namespace

DemoClubResult WriteDemoClub(const std::string& directory) {
    const std::optional<bool> holdsData = HoldsDataFiles(directory);
    if (!holdsData) {
        return DemoClubResult::DirectoryUnusable;
    }
    if (*holdsData) {
        return DemoClubResult::DataFilesPresent;
    }
    FilmTable films{};
    FillDemoFilms(films);
    MemberList members;
    FillDemoMembers(members);

    // The member file is always the one of the current directory.
    std::error_code error;
    const CurrentDirectory inDirectory(directory, error);
    if (error) {
        return DemoClubResult::DirectoryUnusable;
    }
    FilmFile filmFile;
    SaveFilms(films, filmFile);
    SaveMembers(members);
    return DemoClubResult::Written;
}

}  // namespace videoklub
