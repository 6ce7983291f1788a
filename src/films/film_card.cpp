#include "films/film_card.h"

namespace videoklub {

void ShowFilm(Console& console, const Film& film) {
    console.WriteText(FilmTitleLabel);
    console.WriteText(film.title);
    console.EndLine();
    console.WriteText(FilmCatalogueNumberLabel);
    console.WriteText(film.catalogueNumber);
    console.EndLine();
    console.WriteText(FilmActorsLabel);
    console.WriteText(film.actors);
    console.EndLine();
    console.WriteText(FilmGenreLabel);
    // A genre outside the five letters leaves the line open: the status follows on it.
    if (const auto genreText = GenreText(film.genre)) {
        console.WriteText(*genreText);
        console.EndLine();
    }
    console.WriteText(FilmStatusLabel);
    console.WriteText(FilmStatusFilm);
    console.WriteText(film.title);
    console.WriteText(film.status == FilmStatus::RentedOut ? FilmRentedOutText : FilmOnShelfText);
    console.EndLine();
}

}  // namespace videoklub
