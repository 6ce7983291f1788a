// The six commands of the films menu. Each draws its own framed screen on the console, asks
// its questions there, writes its result and ends after a pause for a key; it changes the table
// in place, only where it says so, and touches no file.
#pragma once

#include "console/console.h"
#include "films/film_table.h"

namespace videoklub {

// Key 1: enters a new film at slot 1, the others moving one slot on. Refused, with the table
// unchanged, when 30 films are entered or the catalogue number or the title is already taken.
void AddFilm(Console& console, FilmTable& table);

// Key 2: shows the film of slot 1 and, after a pause, deletes it; the later films move one slot
// forward. A film out on rent is not deleted.
void DeleteFirstFilm(Console& console, FilmTable& table);

// Key 3: shows the card of the film with the catalogue number typed (in any case), or says
// that there is none.
void ShowFilmByNumber(Console& console, FilmTable& table);

// Key 4: the films of one genre that stand on the shelf, one card per screen, in slot order.
void ListShelfFilmsByGenre(Console& console, FilmTable& table);

// Key 5: every film, one card per screen, newest first.
void ListAllFilms(Console& console, FilmTable& table);

// Key 6: the film at a position (its slot) entered anew, in the same slot and on the shelf.
// Refused, with the film unchanged, when another film has the new catalogue number or title.
void ChangeFilm(Console& console, FilmTable& table);

}  // namespace videoklub
