#include "console/screens.h"
#include "films/film_card.h"
#include "films/film_commands.h"
#include "films/film_questions.h"

namespace videoklub {

namespace {

// Every answer is read whole (AnswerCapacity); the film keeps the first 40 characters of a
// catalogue number or a title and the first 100 of the actors, less a letter written as two
// that the cut would split.

// Asks again in place until the answer is a number naming a slot that holds a film; returns
// the slot's index (0 for position 1).
std::size_t AskPosition(Console& console, const FilmTable& table) {
    const auto holdsFilm = [&](const ParsedInteger& position) {
        return position.errorPosition == 0 && position.value >= 1 &&
               static_cast<std::size_t>(position.value) <= FilmTableSize &&
               !GetFilmTitle(table[static_cast<std::size_t>(position.value) - 1]).Empty();
    };
    const ParsedInteger position = AskInPlace(
        console, [&] { return ParseInteger(console.ReadLine<AnswerCapacity>().View()); },
        holdsFilm);
    return static_cast<std::size_t>(position.value) - 1;
}

// Everything before the closing pause; a refusal returns with the film unchanged.
void ChangeChosenFilm(Console& console, FilmTable& table) {
    const std::int16_t count = CountFilms(table);
    if (count == 0) {
        WriteLine(console, " Ne postoji nijedan film u evidenciji !");
        return;
    }
    console.WriteText(" Ukupno ima ");
    console.WriteInteger(count);
    WriteLine(console, " filmova u evidenciji !");

    console.WriteText(" Unesite poziciju filma koji zelite da promenite : ");
    const std::size_t chosen = AskPosition(console, table);
    Film& film = table[chosen];

    console.ClearWindow();
    console.MoveCursor(1, 3);
    ShowFilm(console, film);
    PauseForKey(console);
    console.ClearWindow();

    // The duplicate checks leave the chosen film out, so it may keep its catalogue number or
    // its title while the rest of its data changes; any other film with the same one refuses.
    const auto anotherFilm = [&](auto sameAs) {
        return AnyFilm(table, [&](const Film& other) { return &other != &film && sameAs(other); });
    };

    // The duplicate checks compare the catalogue number and the title as the film will keep
    // them: a longer answer that only the cut made equal to another film's would otherwise
    // pass the check and leave two films with one catalogue number or one title.
    console.WriteText(" Unesite novi kataloski broj filma : ");
    const FilmCatalogueNumber catalogueNumber =
        UpCase(console.ReadTypedLine<AnswerCapacity>().Kept<FilmCatalogueNumberCapacity>());
    if (anotherFilm(
            [&](const Film& other) { return GetFilmCatalogueNumber(other) == catalogueNumber; })) {
        WriteLine(console, " Film sa takvim kataloskim brojem je vec evidentiran !");
        return;
    }

    console.WriteText(" Unesite nov naziv filma : ");
    // An empty title is asked for again in place, without a message: stored, it would turn the
    // film's slot into an empty one between films.
    const FilmTitle title = ReadTitleInPlace<AnswerCapacity>(console);
    if (anotherFilm([&](const Film& other) { return GetFilmTitle(other) == title; })) {
        WriteLine(console, " Film sa takvim imenom je vec evidentiran !");
        return;
    }

    SetFilmTitle(film, title);
    SetFilmCatalogueNumber(film, catalogueNumber);
    SetFilmActors(film, AskFilmActors<AnswerCapacity>(console));
    SetFilmGenre(film, AskFilmGenre(console));
    // Back on the shelf, whatever its status was.
    SetFilmStatus(film, FilmStatus::OnShelf);
    ReportFilmEntered(console);
}

}  // namespace

void ChangeFilm(Console& console, FilmTable& table) {
    DrawCommandFrame(console, " PROMENA PODATAKA FILMA ");
    console.MoveCursor(1, 3);
    ChangeChosenFilm(console, table);
    PauseForKey(console);
}

}  // namespace videoklub
