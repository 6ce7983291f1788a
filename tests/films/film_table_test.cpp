/*
 * Checks single film records first, then the fixed table of 30 slots that holds them. A slot
 * counts as a film when it has a title, so the table tests build titled records, place them by
 * index, insert one more at the front and compare slots or titles. Empty slots come in two forms,
 * zero bytes and initialised, and the tests keep them apart.
 */
#include "films/film_table.h"

#include <gtest/gtest.h>

#include <string>

#include "films/film.h"

namespace videoklub {
namespace {

// Texts derive from the title, so films with different titles also differ in actors and catalogue
// number, and a field left behind by a move shows up in a comparison.
Film MakeFilm(const std::string& title, char genre = GenreCode::Drama,
              char status = FilmStatus::OnShelf) {
    Film film;
    InitFilm(film);
    SetFilmTitle(film, FilmTitle(title));
    SetFilmActors(film, FilmActors("Actors of " + title));
    SetFilmGenre(film, genre);
    SetFilmStatus(film, status);
    SetFilmCatalogueNumber(film, FilmCatalogueNumber("K-" + title));
    return film;
}

TEST(FilmTest, InitFilmEmptiesTheTextsAndBlanksGenreAndStatus) {
    // Every field starts out filled, so InitFilm has something to clear.
    Film film = MakeFilm("KUM", GenreCode::Thriller, FilmStatus::RentedOut);
    InitFilm(film);
    EXPECT_TRUE(GetFilmTitle(film).Empty());
    EXPECT_TRUE(GetFilmActors(film).Empty());
    EXPECT_TRUE(GetFilmCatalogueNumber(film).Empty());
    EXPECT_EQ(GetFilmGenre(film), ' ');
    EXPECT_EQ(GetFilmStatus(film), ' ');
    // A slot untouched since start-up differs: its genre and status are zero characters.
    EXPECT_EQ(GetFilmGenre(Film{}), '\0');
    EXPECT_EQ(GetFilmStatus(Film{}), '\0');
}

TEST(FilmTest, SettersKeepTheFirstCharactersOfTheirField) {
    const std::string long255(255, 'q');
    Film film;
    // Each source is longer than its field: 45 characters are cut to 40 for the title, 120 to 100
    // for the actors and 255 to 40 for the catalogue number.
    SetFilmTitle(film, BoundedString<255>(std::string(45, 't')));
    SetFilmActors(film, BoundedString<255>(std::string(120, 'a')));
    SetFilmCatalogueNumber(film, BoundedString<255>(long255));
    EXPECT_EQ(GetFilmTitle(film).View(), std::string(40, 't'));
    EXPECT_EQ(GetFilmActors(film).View(), std::string(100, 'a'));
    EXPECT_EQ(GetFilmCatalogueNumber(film).View(), std::string(40, 'q'));

    SetFilmTitle(film, "");
    SetFilmActors(film, "");
    EXPECT_TRUE(GetFilmTitle(film).Empty());
    EXPECT_TRUE(GetFilmActors(film).Empty());

    // Genre and status take any character, unchecked.
    SetFilmGenre(film, 'x');
    SetFilmStatus(film, '\xFF');
    EXPECT_EQ(GetFilmGenre(film), 'x');
    EXPECT_EQ(GetFilmStatus(film), '\xFF');
}

TEST(FilmTableTest, CountFilmsCountsEveryTitledSlotPastAGap) {
    FilmTable table;
    EXPECT_EQ(CountFilms(table), 0);
    table[0] = MakeFilm("A");
    table[1] = MakeFilm("B");
    // Index 2 stays empty, so a count that stopped at the first gap would give 2.
    table[3] = MakeFilm("D");
    EXPECT_EQ(CountFilms(table), 3);
    table[29] = MakeFilm("LAST");
    EXPECT_EQ(CountFilms(table), 4);
}

TEST(FilmTableTest, InsertIntoAnEmptyTableLeavesTheOtherSlotsInitialised) {
    FilmTable table;  // start-up state: zero bytes
    const Film film = MakeFilm("MARATONCI", GenreCode::Comedy);
    InsertFilmAtFront(film, table);
    EXPECT_EQ(table[0], film);
    Film initial;
    InitFilm(initial);
    // Slots 1 to 29 held zero bytes before the insertion; equality with an initialised film means
    // they now hold blanks as genre and status.
    for (std::size_t slot = 1; slot < FilmTableSize; ++slot) {
        SCOPED_TRACE(slot + 1);
        EXPECT_EQ(table[slot], initial);
    }
}

TEST(FilmTableTest, InsertIntoTwentyNineFilmsMovesEachWholeOneSlotOn) {
    FilmTable table;
    for (std::size_t slot = 0; slot < FilmTableSize - 1; ++slot) {
        // Neighbours differ in genre and status as well as in the texts: index 6 becomes FILM 7
        // with D on the shelf, index 7 FILM 8 with K out on rent.
        table[slot] = MakeFilm("FILM " + std::to_string(slot + 1), "ADKST"[slot % 5],
                               slot % 2 ? FilmStatus::RentedOut : FilmStatus::OnShelf);
    }
    // The insertion shifts the films in place, so the old order has to be copied first.
    const FilmTable before = table;
    const Film film = MakeFilm("NEW");
    InsertFilmAtFront(film, table);
    EXPECT_EQ(CountFilms(table), 30);
    EXPECT_EQ(table[0], film);
    for (std::size_t slot = 1; slot < FilmTableSize; ++slot) {
        SCOPED_TRACE(slot + 1);
        EXPECT_EQ(table[slot], before[slot - 1]);
    }
}

// A table read from a file written by other means may hold an empty slot between films;
// inserting keeps every film, in order, instead of dropping the ones behind the gap.
TEST(FilmTableTest, InsertKeepsTheFilmsBehindAnEmptySlot) {
    FilmTable table;
    table[0] = MakeFilm("A");
    table[2] = MakeFilm("C");
    table[3] = MakeFilm("D");
    InsertFilmAtFront(MakeFilm("NEW"), table);
    // The gap at index 1 takes up the shift: A moves into it, while C and D stay at 2 and 3.
    EXPECT_EQ(CountFilms(table), 4);
    EXPECT_EQ(GetFilmTitle(table[0]).View(), "NEW");
    EXPECT_EQ(GetFilmTitle(table[1]).View(), "A");
    EXPECT_EQ(GetFilmTitle(table[2]).View(), "C");
    EXPECT_EQ(GetFilmTitle(table[3]).View(), "D");
}

// Against its precondition, a full table does not overrun: the oldest film falls off.
TEST(FilmTableTest, InsertIntoAFullTableDropsTheOldestFilm) {
    FilmTable table;
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        table[slot] = MakeFilm("FILM " + std::to_string(slot + 1));
    }
    InsertFilmAtFront(MakeFilm("NEW"), table);
    EXPECT_EQ(CountFilms(table), 30);
    EXPECT_EQ(GetFilmTitle(table[0]).View(), "NEW");
    // FILM 30 stood at index 29 and is gone; FILM 29 has moved there from index 28.
    EXPECT_EQ(GetFilmTitle(table[29]).View(), "FILM 29");
}

}  // namespace
}  // namespace videoklub
