/*
 * Checks the club WriteDemoClub writes by loading both data files back through the film and member
 * loaders. The first test gathers the rented titles from the film table and then holds the member
 * list against them, so the films have to be read first. The other tests cover the place written
 * to: a missing directory is made, while a directory that already has a data file, or a path that
 * runs into a plain file, gets a result of its own and stays as it was.
 */
#include "shell/demo_club.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "films/film.h"
#include "films/film_file.h"
#include "films/film_table.h"
#include "members/member.h"
#include "members/member_file.h"
#include "members/member_list.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::TemporaryDirectory;

// Changes only the letters a to z, whatever the locale: 'r' is 17 places after 'a' and becomes
// 'R', 17 places after 'A'. Other bytes pass through as they are.
std::string UpperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return upper;
}

// The file object lasts only for the load; the caller reads the members from the list afterwards.
void LoadMembersOf(const std::string& directory, MemberList& list) {
    MemberFile file(directory);
    LoadMembers(list, file);
}

TEST(DemoClubTest, TheDemoClubLoadsBackWithFilmsOfEveryGenreAndAMemberHoldingTheRentedOnes) {
    TemporaryDirectory dir;
    // Taken before the write so that a change of the process's working directory would show.
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::Written);
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));

    FilmTable films{};
    // The directory is given with a trailing slash here and without one in the missing-directory
    // test; both forms have to load.
    FilmFile filmFile(dir.Path() + "/");
    LoadFilms(films, filmFile);
    ASSERT_EQ(CountFilms(films), 8);
    std::set<char> genres;
    std::set<std::string> titles;
    std::set<std::string> rentedTitles;
    std::set<std::string> catalogueNumbers;
    // Relies on the films filling the table from slot 0 without gaps, so that the count is also
    // the end of the loop.
    for (int slot = 0; slot < CountFilms(films); ++slot) {
        const Film& film = films[static_cast<std::size_t>(slot)];
        SCOPED_TRACE(GetFilmTitle(film).Text());
        genres.insert(GetFilmGenre(film));
        titles.insert(GetFilmTitle(film).Text());
        catalogueNumbers.insert(GetFilmCatalogueNumber(film).Text());
        // The film commands find films by what the operator types, upper-cased.
        EXPECT_EQ(GetFilmTitle(film).Text(), UpperCased(GetFilmTitle(film).View()));
        EXPECT_EQ(GetFilmCatalogueNumber(film).Text(),
                  UpperCased(GetFilmCatalogueNumber(film).View()));
        EXPECT_FALSE(GetFilmCatalogueNumber(film).Empty());
        EXPECT_FALSE(GetFilmActors(film).Empty());
        const char status = GetFilmStatus(film);
        EXPECT_TRUE(status == FilmStatus::OnShelf || status == FilmStatus::RentedOut);
        if (status == FilmStatus::RentedOut) {
            rentedTitles.insert(GetFilmTitle(film).Text());
        }
    }
    EXPECT_EQ(genres, (std::set<char>{'A', 'D', 'K', 'S', 'T'}));
    // A set drops duplicates, so a size of 8 from 8 films means that no two share a title; the
    // same goes for the catalogue numbers below.
    EXPECT_EQ(titles.size(), 8u);
    EXPECT_EQ(catalogueNumbers.size(), 8u);
    EXPECT_FALSE(rentedTitles.empty());
    // Together with the line above, this asks for at least one film rented out and at least one on
    // the shelf.
    EXPECT_LT(rentedTitles.size(), 8u);

    MemberList members;
    LoadMembersOf(dir.Path(), members);
    ASSERT_EQ(CountMembers(members), 4);
    std::set<std::int16_t> cards;
    int owing = 0;
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        const Member& member = node->member;
        SCOPED_TRACE(GetMemberName(member).Text());
        EXPECT_FALSE(GetMemberName(member).Empty());
        EXPECT_GT(GetCardNumber(member), 0);
        cards.insert(GetCardNumber(member));
        RentedTitles held;
        GetRentedTitles(member, held);
        std::set<std::string> heldTitles;
        // A member has a fixed row of title slots, and those not in use are empty, so they are
        // passed over.
        for (const RentedTitle& title : held.slots) {
            if (!title.Empty()) {
                heldTitles.insert(title.Text());
            }
        }
        RentalDate date;
        GetRentalDate(member, date);
        if (GetMemberStatus(member) == MemberStatus::NotPaid) {
            ++owing;
            // Ties the two files together: the member who owes holds exactly the films marked as
            // rented out, none missing and none extra. As sets, the order of the slots does not
            // matter.
            EXPECT_EQ(heldTitles, rentedTitles);
            EXPECT_GE(date.day, 1);
            EXPECT_LE(date.day, 31);
            EXPECT_GE(date.month, 1);
            EXPECT_LE(date.month, 12);
            EXPECT_GT(date.year, 1900);
        } else {
            EXPECT_EQ(GetMemberStatus(member), MemberStatus::NoDebt);
            EXPECT_TRUE(heldTitles.empty());
            // A member without debt carries the value-initialised date, which stands for no
            // rental.
            EXPECT_EQ(date, RentalDate{});
        }
    }
    // Without this, a club where nobody owes would pass, since the comparison with the rented
    // titles runs only for a member who does.
    EXPECT_EQ(owing, 1);
    EXPECT_EQ(cards.size(), 4u);
}

// Whatever is there under a data file's name, in any case of its letters, is left untouched
// and nothing is added.
TEST(DemoClubTest, ADirectoryHoldingADataFileIsLeftAsItIs) {
    for (const char* name : {"Filmovi.dat", "Clanovi.dat", "FILMOVI.DAT", "clanovi.DAT"}) {
        SCOPED_TRACE(name);
        // A new directory for each name, so that one spelling cannot be refused because of another
        // left from the round before.
        TemporaryDirectory dir;
        dir.WriteFile(name, "the club's own data");
        EXPECT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::DataFilesPresent);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
        EXPECT_EQ(dir.ReadFile(name), "the club's own data");
    }
    TemporaryDirectory dir;
    // A directory under a data file's name counts as present too, though it could never be loaded
    // as one.
    ASSERT_EQ(::mkdir(dir.PathOf("Clanovi.dat").c_str(), 0700), 0);
    EXPECT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::DataFilesPresent);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Clanovi.dat"});
}

TEST(DemoClubTest, AMissingDirectoryIsMadeWithTheDirectoriesAboveIt) {
    TemporaryDirectory dir;
    // Neither "clubs" nor "demo" exists yet, so two levels have to be made.
    EXPECT_EQ(WriteDemoClub(dir.PathOf("clubs/demo")), DemoClubResult::Written);
    FilmTable films{};
    FilmFile filmFile(dir.PathOf("clubs/demo"));
    LoadFilms(films, filmFile);
    EXPECT_EQ(CountFilms(films), 8);
    MemberList members;
    LoadMembersOf(dir.PathOf("clubs/demo"), members);
    EXPECT_EQ(CountMembers(members), 4);
}

TEST(DemoClubTest, APlainFileIsNoPlaceForTheClub) {
    TemporaryDirectory dir;
    dir.WriteFile("plain", "x");
    EXPECT_EQ(WriteDemoClub(dir.PathOf("plain")), DemoClubResult::NotADirectory);
    // The path itself does not exist here, but its parent is a plain file, so making the directory
    // fails; hence a different result from the line above.
    EXPECT_EQ(WriteDemoClub(dir.PathOf("plain/below")), DemoClubResult::NotCreated);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain"});
    EXPECT_EQ(dir.ReadFile("plain"), "x");
}

}  // namespace
}  // namespace videoklub
