// What the film command tests share: tables of films built from short descriptions, and the
// framed command screen as the operator sees it (its interior is screen columns 2 to 78 and
// rows 2 to 24; window column c, row r is screen column c + 1, row r + 1).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_image.h"
#include "films/film_table.h"

namespace videoklub::test {

inline constexpr std::string_view PausePrompt = " Pritisnite neki taster za nastavak rada ! ";
inline constexpr std::string_view GenreLegend = "  Akcioni  Drama  S/f  Komedija  Triler";

struct FilmFixture {
    std::string title;
    std::string catalogueNumber;
    std::string actors = "Neko Nekic";
    char genre = 'D';
    char status = 'S';
};

Film MakeFilm(const FilmFixture& fixture);

// The films in slots 1, 2, ... and zero bytes behind them, as after start-up.
FilmTable TableOf(std::initializer_list<FilmFixture> films);
// Films "FILM 1" to "FILM n" with catalogue numbers "K1" to "Kn", in slots 1 to n.
FilmTable NumberedFilms(int count);

// The five lines of a film's card (a film of one of the five genres).
std::vector<std::string> CardLines(const Film& film);

// The top line carries the title at column 39 - length / 2 between the corners; the frame
// stands in columns 1 to 79 of rows 1 to 25.
::testing::AssertionResult FramedWithTitle(const ScreenImage& screen, std::string_view title);

}  // namespace videoklub::test
