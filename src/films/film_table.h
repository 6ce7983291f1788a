// The catalogue: a fixed table of 30 film slots, newest film first. A slot holds a film exactly
// when its title is not empty; the film commands keep the films in the first slots.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "films/film.h"

namespace videoklub {

inline constexpr std::size_t FilmTableSize = 30;

// Slot k (1 to 30) is element k - 1. A default table is all zero bytes, the start-up state.
using FilmTable = std::array<Film, FilmTableSize>;

// The number of slots, among all 30, whose title is not empty; an empty slot between films
// does not end the count.
std::int16_t CountFilms(const FilmTable& table);

// Puts a copy of the film into slot 1 and the films of the table behind it, in their order;
// every later slot takes the initial values of InitFilm. Precondition: fewer than 30 films
// (AddFilm refuses a new film otherwise); with 30, the oldest film falls off the end.
void InsertFilmAtFront(const Film& film, FilmTable& table);

// True when a film of the table meets the test. Every slot that holds a film is looked at; in
// the compact table these are the slots 1 to CountFilms.
template <typename Test>
bool AnyFilm(const FilmTable& table, Test test) {
    return std::any_of(table.begin(), table.end(),
                       [&](const Film& film) { return !GetFilmTitle(film).Empty() && test(film); });
}

}  // namespace videoklub
