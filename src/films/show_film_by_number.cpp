#include <algorithm>

#include "console/screens.h"
#include "films/film_card.h"
#include "films/film_commands.h"

namespace videoklub {

void ShowFilmByNumber(Console& console, FilmTable& table) {
    DrawCommandFrame(console, " PODACI O FILMU ... ");
    console.MoveCursor(4, 3);
    console.WriteText(" Unesite kataloski broj filma o kome zelite podatke : ");
    // The catalogue number is read whole: one longer than a film's 40 characters meets none.
    const BoundedString<AnswerCapacity> wanted = UpCase(console.ReadLine<AnswerCapacity>());

    // The first slot with that catalogue number, in slot order. An empty answer is not looked
    // up: it would meet a film entered without a catalogue number, or else the first empty slot
    // and show a card of nothing; it gets the not-found message like any number no film has.
    const auto found = wanted.Empty()
                           ? table.end()
                           : std::find_if(table.begin(), table.end(), [&](const Film& film) {
                                 return GetFilmCatalogueNumber(film) == wanted;
                             });
    if (found != table.end()) {
        ShowFilm(console, *found);
    } else {
        WriteLine(console, " Film sa tim kataloskim brojem ne postoji ! Pokusajte ponovo .");
    }
    PauseForKey(console);
}

}  // namespace videoklub
