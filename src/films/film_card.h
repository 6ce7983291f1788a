// The film's card, the five lines every film screen prints about one film.
#pragma once

#include "console/console.h"
#include "films/film.h"

namespace videoklub {

// Prints the film's card from the cursor in the current colours: the title, catalogue number,
// actors, genre and status lines, each ended. For a genre outside the five letters the genre
// line is not ended, so the status line runs on behind its label. Neither clears, places the
// cursor, nor waits.
void ShowFilm(Console& console, const Film& film);

}  // namespace videoklub
