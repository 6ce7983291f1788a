// The film questions the film commands ask: the title asked until it is not empty, the actors,
// the genre legend and the genre asked until it is one of the five letters, and the message
// that a film is entered.
#pragma once

#include <algorithm>
#include <cstddef>

#include "base/bounded_string.h"
#include "console/console.h"
#include "console/screens.h"
#include "films/film.h"

namespace videoklub {

// Reads a title at the cursor, of which the first N characters are kept, or as many as the film
// keeps when fewer (a letter written as two whole or not at all), upper-cased, asking
// again in place until it is not empty: a film with an empty title would count as an empty
// slot, so none may enter the table. An empty answer gets no message.
template <std::size_t N>
FilmTitle ReadTitleInPlace(Console& console) {
    return AskInPlace(
        console,
        [&] {
            return UpCase(
                console.ReadTypedLine<N>().template Kept<std::min(N, FilmTitleCapacity)>());
        },
        [](const FilmTitle& title) { return !title.Empty(); });
}

// Writes the actors question and reads a line of which the first N characters are kept, or as
// many as the film keeps when fewer, as typed (a letter written as two whole or not at all).
void WriteActorsQuestion(Console& console);
template <std::size_t N>
FilmActors AskFilmActors(Console& console) {
    WriteActorsQuestion(console);
    return console.ReadTypedLine<N>().template Kept<std::min(N, FilmActorsCapacity)>();
}

// Writes the genre legend at the cursor, the initials of the five genres in red, without a line
// end; white after.
void ShowGenreLegend(Console& console);

// Reads the first character of a line at the cursor, upper-cased, asking again in place until
// it is one of the genre letters A, D, K, S and T, which it returns.
char ReadGenreInPlace(Console& console);

// The genre legend, and on the next line the genre question, asked again in place.
char AskFilmGenre(Console& console);

// " Film je ubacen u evidenciju !" on a line of its own below the answers.
void ReportFilmEntered(Console& console);

}  // namespace videoklub
