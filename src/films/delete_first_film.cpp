#include "console/screens.h"
#include "films/film_card.h"
#include "films/film_commands.h"

namespace videoklub {

namespace {

// The films of slots 2 to 30 move one slot forward, in their order, and the slots behind them
// take the initial values of InitFilm. The films are taken wherever they stand, so a table with
// an empty slot between films (from a film file written by other means) loses none of them.
void RemoveFirstFilm(FilmTable& table) {
    FilmTable image;
    for (Film& slot : image) {
        InitFilm(slot);
    }
    std::size_t next = 0;
    for (std::size_t slot = 1; slot < FilmTableSize; ++slot) {
        if (!GetFilmTitle(table[slot]).Empty()) {
            image[next++] = table[slot];
        }
    }
    table = image;
}

// Everything before the closing pause.
void DeleteIfOnHand(Console& console, FilmTable& table) {
    const Film& first = table[0];
    if (GetFilmTitle(first).Empty()) {
        WriteLine(console, " U evidenciji nema filmova !");
        return;
    }

    // No question: the key that ends this pause lets the deletion go ahead.
    WriteLine(console, " Film na prvoj poziciji je : ");
    ShowFilm(console, first);
    PauseForKey(console);

    if (GetFilmStatus(first) == FilmStatus::RentedOut) {
        // Below the pause prompt.
        WriteLine(console,
                  " Nazalost film je izdat. Tek kada se film vrati mozete prisupiti brisanju !");
        return;
    }

    console.ClearWindow();
    RemoveFirstFilm(table);
    console.MoveCursor(1, 3);
    WriteLine(console, " Film je uspesno obrisan !");
}

}  // namespace

void DeleteFirstFilm(Console& console, FilmTable& table) {
    DrawCommandFrame(console, " BRISANJE FILMOVA ");
    console.MoveCursor(1, 3);
    DeleteIfOnHand(console, table);
    PauseForKey(console);
}

}  // namespace videoklub
