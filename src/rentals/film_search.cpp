/*
 * Scans the caller's table slot by slot and returns a pointer into it, so a caller changes the
 * catalogue's own film through the result.
 */
#include "rentals/film_search.h"

namespace videoklub {

Film* FindFilmByTitle(FilmTable& films, const RentedTitle& title) {
    for (Film& film : films) {
        if (GetFilmTitle(film) == title) {
            return &film;
        }
    }
    return nullptr;
}

Film* FindFilmToRent(FilmTable& films, const RentedTitle& title) {
    return title.Empty() ? nullptr : FindFilmByTitle(films, title);
}

}  // namespace videoklub
