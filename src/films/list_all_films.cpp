#include "console/screens.h"
#include "films/film_card.h"
#include "films/film_commands.h"

namespace videoklub {

void ListAllFilms(Console& console, FilmTable& table) {
    DrawCommandFrame(console, " PREGLED SVIH FILOMVA ");

    // The films stand in the first slots: the first empty one ends the listing.
    bool shown = false;
    for (const Film& film : table) {
        if (GetFilmTitle(film).Empty()) {
            break;
        }
        console.ClearWindow();
        console.MoveCursor(1, 3);
        ShowFilm(console, film);
        PauseForKey(console);
        shown = true;
    }
    if (!shown) {
        // On the window's first row, where the frame left the cursor.
        WriteLine(console, " Nema filmova ! ");
        PauseForKey(console);
    }
}

}  // namespace videoklub
