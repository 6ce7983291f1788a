/*
 * Builds a small club in memory from two constant tables and writes it out through the program's
 * own saves. WriteDemoClub first settles whether the folder can take the files, making it if it is
 * missing, and saves only when the checks have passed. The rented titles on the member's card are
 * picked from the film table by status, so the two files agree with each other.
 */
#include "shell/demo_club.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/stops.h"
#include "films/film.h"
#include "films/film_file.h"
#include "films/film_table.h"
#include "members/member.h"
#include "members/member_file.h"
#include "members/member_list.h"
#include "storage/data_file_names.h"
#include "storage/folder_paths.h"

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
    // A member marked true gets all the rented titles, so only one row may be true, or the same
    // cassettes would be out twice.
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

// Each film goes in at the front, so the rows end up reversed: VK-101, inserted first, is moved
// down to slot 8 by the seven after it.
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
    // Title slots count from 1 and fill in table order: KAPETAN SA SAVE in 1, POSLEDNJI VOZ ZA NIS
    // in 2, NOCNA SMENA in 3. A card has ten, so no more films than that may be marked as rented.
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
        // member refers into the node, so the card is filled in before the list takes ownership.
        PushMember(list, std::move(node));
    }
}

}  // namespace

DemoClubResult WriteDemoClub(const std::string& directory) {
    switch (KindOfPath(directory)) {
        case PathKind::Missing:
            if (MakeFolder(directory) != 0) {
                return DemoClubResult::NotCreated;
            }
            break;
        case PathKind::Other:
            return DemoClubResult::NotADirectory;
        case PathKind::Folder:
            break;
    }
    // An empty result means the folder could not be looked through, which must not pass for
    // holding no data, so it is ruled out before the value is read.
    const std::optional<bool> holdsData = FolderHoldsDataFile(directory);
    if (!holdsData) {
        return DemoClubResult::DirectoryUnusable;
    }
    if (*holdsData) {
        return DemoClubResult::DataFilesPresent;
    }
    if (!CanMakeFilesIn(directory)) {
        return DemoClubResult::NotWritable;
    }
    FilmTable films{};
    FillDemoFilms(films);
    MemberList members;
    FillDemoMembers(members);

    FilmFile filmFile(directory);
    SaveFilms(films, filmFile);
    MemberFile memberFile(directory);
    try {
        SaveMembers(members, memberFile);
    } catch (const ProgramStop&) {
        // Left behind, the film file would make the next attempt end with DataFilesPresent. The
        // check above found no data file here, so the one removed is the one just saved; the stop
        // then goes on to the caller.
        RemoveFile(PathInFolder(directory, FilmFileName));
        throw;
    }
    return DemoClubResult::Written;
}

}  // namespace videoklub
