// How the rentals find a film again: by its title alone, the first equal slot of the catalogue
// winning.
#pragma once

#include "films/film_table.h"
#include "members/member.h"

namespace videoklub {

// The first film, from slot 1 to slot 30, whose title equals the text byte for byte over equal
// lengths, or nullptr. An empty text equals the title of the first empty slot; a text longer
// than a film title never equals one.
Film* FindFilmByTitle(FilmTable& films, const RentedTitle& title);

// The film a typed title names for renting: as FindFilmByTitle, except that an empty title
// names no film, not even an empty slot.
Film* FindFilmToRent(FilmTable& films, const RentedTitle& title);

}  // namespace videoklub
