// Keys 1 to 6 of the films menu run the six film commands on the program's table, and the menu
// is drawn anew after each.
#include <gtest/gtest.h>

#include <string>

#include "shell/menus.h"
#include "support/command_harness.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::Keys;

TEST(FilmsMenuTest, KeysOneToSixRunTheFilmCommandsAndTheMenuComesBack) {
    struct Case {
        char key;
        const char* commandKeys;  // what the command asks for, its pauses included
        const char* title;
        int filmsAfter;
        const char* firstTitleAfter;
    };
    const Case cases[] = {
        {'1', "k1<enter>film<enter>glumci<enter>d<enter>x", " UNESI NOVI FILM ", 2, "FILM"},
        {'2', "xy", " BRISANJE FILMOVA ", 0, ""},
        {'3', "stari<enter>x", " PODACI O FILMU ... ", 1, "STARI"},
        {'4', "a<enter>x", " PREGLED NEIZDATIH FILMOVA ", 1, "STARI"},
        {'5', "x", " PREGLED SVIH FILOMVA ", 1, "STARI"},
        {'6',
         "1<enter>x"
         "n<enter>novi<enter>glumci<enter>t<enter>y",
         " PROMENA PODATAKA FILMA ", 1, "NOVI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key);
        FilmTable films{};
        InitFilm(films[0]);
        SetFilmTitle(films[0], "STARI");
        SetFilmCatalogueNumber(films[0], "STARI");
        SetFilmGenre(films[0], 'A');
        SetFilmStatus(films[0], 'S');
        test::CommandHarness h;
        char menuChoice = 0;
        h.Run(std::string(1, c.key) + Keys(c.commandKeys) + "7",
              [&](Console& console) { FilmsMenu(console, films, menuChoice); });

        const auto& timeline = h.terminal.timeline;
        ASSERT_GE(timeline.size(), 3u);
        // The command's frame at its first wait; the films menu at the wait for the 7.
        EXPECT_TRUE(test::ShowsAt(timeline[1].screen,
                                  39 - static_cast<int>(std::string(c.title).size()) / 2, 1,
                                  c.title));
        EXPECT_TRUE(
            test::RowIs(timeline.back().screen, 4,
                        std::string(17, ' ') + "║             F I L M O V I               ║"));
        EXPECT_TRUE(test::RowIs(timeline.back().screen, 1, ""));
        EXPECT_EQ(CountFilms(films), c.filmsAfter);
        EXPECT_EQ(GetFilmTitle(films[0]).Text(), c.firstTitleAfter);
        EXPECT_EQ(menuChoice, '7');
    }
}

}  // namespace
}  // namespace videoklub
