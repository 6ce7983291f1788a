#include "console/screens.h"
#include "films/film_commands.h"
#include "films/film_questions.h"

namespace videoklub {

namespace {

// A new film's actors are read at the width that the film file keeps of them.
constexpr std::size_t NewFilmActorsCapacity = 40;

// Everything before the closing pause; a refusal returns with the table unchanged.
void EnterNewFilm(Console& console, FilmTable& table) {
    if (static_cast<std::size_t>(CountFilms(table)) >= FilmTableSize) {
        WriteLine(console, " Vec je evidentirano maksimalnih 30 filmova !");
        return;
    }

    Film film;
    InitFilm(film);

    console.WriteText(" Unesite kataloski broj filma : ");
    const FilmCatalogueNumber catalogueNumber =
        UpCase(console.ReadLine<FilmCatalogueNumberCapacity>());
    if (AnyFilm(table, [&](const Film& other) {
            return GetFilmCatalogueNumber(other) == catalogueNumber;
        })) {
        // The title is not asked for.
        WriteLine(console, " Unesite neki novi kataloski broj, jer ovaj vec postoji !");
        return;
    }

    console.WriteText(" Unesite naziv filma : ");
    // An empty title is asked for again in place, without a message: stored, it would make the
    // new film an empty slot.
    const FilmTitle title = ReadTitleInPlace<FilmTitleCapacity>(console);
    if (AnyFilm(table, [&](const Film& other) { return GetFilmTitle(other) == title; })) {
        WriteLine(console, " Unesite neki novi film, jer je ovaj vec evidentiran !");
        return;
    }

    SetFilmTitle(film, title);
    SetFilmCatalogueNumber(film, catalogueNumber);
    SetFilmActors(film, AskFilmActors<NewFilmActorsCapacity>(console));
    SetFilmGenre(film, AskFilmGenre(console));
    SetFilmStatus(film, FilmStatus::OnShelf);
    InsertFilmAtFront(film, table);
    ReportFilmEntered(console);
}

}  // namespace

void AddFilm(Console& console, FilmTable& table) {
    DrawCommandFrame(console, " UNESI NOVI FILM ");
    // The questions start on the window's second row.
    console.EndLine();
    EnterNewFilm(console, table);
    PauseForKey(console);
}

}  // namespace videoklub
