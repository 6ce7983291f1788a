#include "console/screens.h"
#include "films/film_card.h"
#include "films/film_commands.h"
#include "films/film_questions.h"

namespace videoklub {

void ListShelfFilmsByGenre(Console& console, FilmTable& table) {
    DrawCommandFrame(console, " PREGLED NEIZDATIH FILMOVA ");
    console.MoveCursor(4, 3);
    ShowGenreLegend(console);
    // One empty line between the legend and the question.
    console.EndLine();
    console.EndLine();
    console.WriteText("Izaberite zanr za pretragu( prvo slovo ) : ");
    const char genre = ReadGenreInPlace(console);

    // Films out on rent are not shown; the pause after the last card ends the command.
    bool shown = false;
    for (const Film& film : table) {
        if (GetFilmGenre(film) == genre && GetFilmStatus(film) == FilmStatus::OnShelf) {
            console.ClearWindow();
            console.MoveCursor(1, 4);
            ShowFilm(console, film);
            PauseForKey(console);
            shown = true;
        }
    }
    if (!shown) {
        console.ClearWindow();
        console.MoveCursor(3, 4);
        WriteLine(console, " Nazalost, film tog zanra ne postoji u evidenciji !");
        PauseForKey(console);
    }
}

}  // namespace videoklub
