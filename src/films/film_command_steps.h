// The steps that several film commands share: a message line, the search for a film meeting a
// test, the title asked until it is not empty, the actors, the genre asked until it is one of
// the five letters, and the message that a film is entered.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "base/bounded_string.h"
#include "console/console.h"
#include "console/screens.h"
#include "films/film.h"
#include "films/film_table.h"

namespace videoklub {

// The text, and the line ended.
void WriteLine(Console& console, std::string_view text);

// True when a film of the table meets the test. Every slot that holds a film is looked at; in
// the compact table these are the slots 1 to CountFilms.
template <typename Test>
bool AnyFilm(const FilmTable& table, Test test) {
    return std::any_of(table.begin(), table.end(),
                       [&](const Film& film) { return !GetFilmTitle(film).Empty() && test(film); });
}

// Reads a title of up to N characters at the cursor, upper-cased, asking again in place until
// it is not empty: a film with an empty title would count as an empty slot, so none may enter
// the table. An empty answer gets no message.
template <std::size_t N>
BoundedString<N> ReadTitleInPlace(Console& console) {
    return AskInPlace(
        console, [&] { return UpCase(console.ReadLine<N>()); },
        [](const BoundedString<N>& title) { return !title.Empty(); });
}

// Writes the actors question and reads up to N characters, kept as typed.
void WriteActorsQuestion(Console& console);
template <std::size_t N>
BoundedString<N> AskFilmActors(Console& console) {
    WriteActorsQuestion(console);
    return console.ReadLine<N>();
}

// Reads the first character of a line at the cursor, upper-cased, asking again in place until
// it is one of the genre letters A, D, K, S and T, which it returns.
char ReadGenreInPlace(Console& console);

// The genre legend, and on the next line the genre question, asked again in place.
char AskFilmGenre(Console& console);

// " Film je ubacen u evidenciju !" on a line of its own below the answers.
void ReportFilmEntered(Console& console);

}  // namespace videoklub
