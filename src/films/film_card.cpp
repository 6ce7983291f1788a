#include "films/film_card.h"

namespace videoklub {

void ShowFilm(Console& console, const Film& film) {
    console.WriteText(" Naziv filma : ");
    console.WriteText(film.title);
    console.EndLine();
    console.WriteText(" Kataloski broj je : ");
    console.WriteText(film.catalogueNumber);
    console.EndLine();
    console.WriteText(" Glavne uloge : ");
    console.WriteText(film.actors);
    console.EndLine();
    console.WriteText(" Zanr filma : ");
    // A genre outside the five letters leaves the line open: the status follows on it.
    if (const auto genreText = GenreText(film.genre)) {
        console.WriteText(*genreText);
        console.EndLine();
    }
    console.WriteText(" Status : ");
    console.WriteText(" Film ");
    console.WriteText(film.title);
    console.WriteText(film.status == FilmStatus::RentedOut ? " je izdat." : " nije izdat.");
    console.EndLine();
}

}  // namespace videoklub
