/*
 * Builds the film tables that tests start from and the text they expect on screen afterwards. Both
 * table builders fill their slots through MakeFilm, so test films pass through the same setters as
 * any other. Expected card lines are read back from the stored film, so they show what it kept,
 * not what the fixture asked for.
 */
#include "films/film_command_screens.h"

#include "films/film.h"
#include "support/screen_assertions.h"
#include "support/scripted_terminal.h"

namespace videoklub::test {

Film MakeFilm(const FilmFixture& fixture) {
    Film film;
    InitFilm(film);
    SetFilmTitle(film, fixture.title);
    SetFilmCatalogueNumber(film, fixture.catalogueNumber);
    SetFilmActors(film, fixture.actors);
    SetFilmGenre(film, fixture.genre);
    SetFilmStatus(film, fixture.status);
    return film;
}

FilmTable TableOf(std::initializer_list<FilmFixture> films) {
    FilmTable table{};
    std::size_t slot = 0;
    for (const FilmFixture& film : films) {
        table.at(slot++) = MakeFilm(film);
    }
    return table;
}

FilmTable NumberedFilms(int count) {
    FilmTable table{};
    for (int k = 1; k <= count; ++k) {
        table.at(static_cast<std::size_t>(k - 1)) =
            MakeFilm({"FILM " + std::to_string(k), "K" + std::to_string(k)});
    }
    return table;
}

std::vector<std::string> CardLines(const Film& film) {
    const std::string title = GetFilmTitle(film).Text();
    return {
        " Naziv filma : " + title,
        " Kataloski broj je : " + GetFilmCatalogueNumber(film).Text(),
        " Glavne uloge : " + GetFilmActors(film).Text(),
        " Zanr filma : " + std::string(GenreText(GetFilmGenre(film)).value_or("?")),
        " Status :  Film " + title +
            (GetFilmStatus(film) == FilmStatus::RentedOut ? " je izdat." : " nije izdat."),
    };
}

::testing::AssertionResult FramedWithTitle(const ScreenImage& screen, std::string_view title) {
    // Each glyph takes several bytes in UTF-8, so whole strings are appended, not single chars.
    const auto repeated = [](std::string_view glyph, int count) {
        std::string text;
        for (int k = 0; k < count; ++k) {
            text += glyph;
        }
        return text;
    };
    const int length = static_cast<int>(title.size());
    // A title of 18 characters starts at column 30: 28 bars fill columns 2 to 29, the title ends
    // at 47, and 31 bars reach column 78.
    const int titleColumn = 39 - length / 2;
    const std::string top = "╔" + repeated("═", titleColumn - 2) + std::string(title) +
                            repeated("═", 78 - (titleColumn + length - 1)) + "╗";
    if (auto result = RowIs(screen, 1, top); !result) {
        return result;
    }
    for (int row = 2; row <= 24; ++row) {
        if (auto result = ShowsAt(screen, 1, row, "║"); !result) {
            return result;
        }
        // The blank behind the border also checks that column 80 stays empty.
        if (auto result = ShowsAt(screen, 79, row, "║ "); !result) {
            return result;
        }
    }
    return RowIs(screen, 25, "╚" + repeated("═", 77) + "╝");
}

}  // namespace videoklub::test
