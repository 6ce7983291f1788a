// A film of the club's catalogue as the program keeps it: title, leading actors, genre, status
// and catalogue number, with one get and one set per field.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/bounded_string.h"

namespace videoklub {

inline constexpr std::size_t FilmTitleCapacity = 40;
inline constexpr std::size_t FilmActorsCapacity = 100;
inline constexpr std::size_t FilmCatalogueNumberCapacity = 40;

using FilmTitle = BoundedString<FilmTitleCapacity>;
using FilmActors = BoundedString<FilmActorsCapacity>;
using FilmCatalogueNumber = BoundedString<FilmCatalogueNumberCapacity>;

// The genre letters the film commands accept. A film's genre is held as its plain character,
// so a letter outside these (only a film file written by other means holds one) is kept as it
// is through a load and a save.
struct GenreCode {
    static constexpr char Action = 'A';
    static constexpr char Drama = 'D';
    static constexpr char Comedy = 'K';
    static constexpr char ScienceFiction = 'S';
    static constexpr char Thriller = 'T';
    static constexpr char Unset = ' ';
};

// The values of a film's status character; any other character is kept as it is and counts
// as on the shelf where a film is shown.
struct FilmStatus {
    static constexpr char OnShelf = 'S';
    static constexpr char RentedOut = 'Z';
    static constexpr char Unset = ' ';
};

// A plain record, reached through the operations below. A default film is all zero bytes (the
// state of a slot untouched since start-up): empty texts, genre and status the zero character.
struct Film {
    FilmTitle title;
    FilmActors actors;
    char genre = '\0';
    char status = '\0';
    FilmCatalogueNumber catalogueNumber;
    bool operator==(const Film&) const = default;
};

// Empty title, actors and catalogue number; genre and status blank.
void InitFilm(Film& film);

// Each setter takes a text of any capacity and keeps its first 40 (title, catalogue number) or
// 100 (actors) characters, without a message. Genre and status store any character, unchecked.
void SetFilmTitle(Film& film, const FilmTitle& title);
void SetFilmActors(Film& film, const FilmActors& actors);
void SetFilmGenre(Film& film, char genre);
void SetFilmStatus(Film& film, char status);
void SetFilmCatalogueNumber(Film& film, const FilmCatalogueNumber& catalogueNumber);

FilmTitle GetFilmTitle(const Film& film);
FilmActors GetFilmActors(const Film& film);
char GetFilmGenre(const Film& film);
char GetFilmStatus(const Film& film);
FilmCatalogueNumber GetFilmCatalogueNumber(const Film& film);

// True for the five genre letters A, D, K, S and T (upper case only).
bool IsGenreCode(char genre);
// The text the film card shows for a genre letter (" AKCIJA ", " KOMEDIJA", ...); none for any
// other character.
std::optional<std::string_view> GenreText(char genre);

}  // namespace videoklub
