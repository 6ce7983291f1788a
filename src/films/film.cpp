/*
 * Keeps a film's fields behind plain copying accessors and holds the one table of genre letters
 * and their texts. The setters check nothing, so a caller must test a genre with IsGenreCode first
 * where only the known letters may enter.
 */
#include "films/film.h"

namespace videoklub {

void InitFilm(Film& film) {
    film = Film{};
    // Film{} leaves genre and status as zero characters. Blanks replace them, so an initialised
    // slot differs from a default one under operator==, though both count as empty.
    film.genre = GenreCode::Unset;
    film.status = FilmStatus::Unset;
}

void SetFilmTitle(Film& film, const FilmTitle& title) {
    film.title = title;
}
void SetFilmActors(Film& film, const FilmActors& actors) {
    film.actors = actors;
}
void SetFilmGenre(Film& film, char genre) {
    film.genre = genre;
}
void SetFilmStatus(Film& film, char status) {
    film.status = status;
}
void SetFilmCatalogueNumber(Film& film, const FilmCatalogueNumber& catalogueNumber) {
    film.catalogueNumber = catalogueNumber;
}

FilmTitle GetFilmTitle(const Film& film) {
    return film.title;
}
FilmActors GetFilmActors(const Film& film) {
    return film.actors;
}
char GetFilmGenre(const Film& film) {
    return film.genre;
}
char GetFilmStatus(const Film& film) {
    return film.status;
}
FilmCatalogueNumber GetFilmCatalogueNumber(const Film& film) {
    return film.catalogueNumber;
}

// The letters accepted are exactly the cases of GenreText: 'K' passes, 'k' and a blank do not.
bool IsGenreCode(char genre) {
    return GenreText(genre).has_value();
}

// The views refer to string literals, so they stay valid after the call.
std::optional<std::string_view> GenreText(char genre) {
    switch (genre) {
        case GenreCode::Action:
            return " AKCIJA ";
        case GenreCode::Drama:
            return " DRAMA ";
        case GenreCode::Comedy:
            return " KOMEDIJA";
        case GenreCode::ScienceFiction:
            return " NAUCNA FANTASTIKA ";
        case GenreCode::Thriller:
            return " TRILER ";
        default:
            return std::nullopt;
    }
}

}  // namespace videoklub
