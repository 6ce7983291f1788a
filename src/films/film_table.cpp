#include "films/film_table.h"

namespace videoklub {

std::int16_t CountFilms(const FilmTable& table) {
    std::int16_t count = 0;
    for (const Film& film : table) {
        if (!GetFilmTitle(film).Empty()) {
            ++count;
        }
    }
    return count;
}

void InsertFilmAtFront(const Film& film, FilmTable& table) {
    FilmTable image;
    for (Film& slot : image) {
        InitFilm(slot);
    }
    image[0] = film;
    // The films are taken wherever they stand, so a table with an empty slot between films
    // (from a film file written by other means) loses none of them; the 30th slot of the image
    // is the last one, so a full table cannot overrun it.
    std::size_t next = 1;
    for (const Film& slot : table) {
        if (next == FilmTableSize) {
            break;
        }
        if (!GetFilmTitle(slot).Empty()) {
            image[next++] = slot;
        }
    }
    table = image;
}

}  // namespace videoklub
