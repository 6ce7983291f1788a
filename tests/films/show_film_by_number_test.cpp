#include <gtest/gtest.h>

#include <string>

#include "films/film_commands.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::InteriorRowsAre;
using test::Keys;
using test::PausePrompt;

constexpr std::string_view Question = " Unesite kataloski broj filma o kome zelite podatke : ";
constexpr std::string_view NotFound =
    " Film sa tim kataloskim brojem ne postoji ! Pokusajte ponovo .";

// Three films, one of them with an empty catalogue number, and empty slots behind them.
FilmTable Catalogue() {
    return test::TableOf({{"PRVI", "AB-1", "Ana Anic", 'A'},
                          {"BEZ BROJA", ""},
                          {"TRECI", std::string(40, 'X'), "Eva", 'S', 'Z'}});
}

// The question at screen column 5 of row 4; the card or the message on the rows below the
// answer.
TEST(ShowFilmByNumberTest, TheFilmWithTheNumberIsShownOrTheMessageGiven) {
    const FilmTable table = Catalogue();
    struct Case {
        const char* name;
        std::string answer;
        const Film* found;
    };
    const Case cases[] = {
        {"lower case meets the stored form", "ab-1", &table[0]},
        {"a number of 40 characters", std::string(40, 'x'), &table[2]},
        {"a number no film has", "AB-2", nullptr},
        {"longer than 40 characters", std::string(41, 'x'), nullptr},
        // Neither the film without a number nor an empty slot is shown for it.
        {"an empty answer", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilmTable copy = table;
        test::CommandHarness h;
        h.Run(Keys(c.answer + "<enter>x"),
              [&](Console& console) { ShowFilmByNumber(console, copy); });

        const ScreenImage& screen = h.Screen();
        EXPECT_TRUE(test::FramedWithTitle(screen, " PODACI O FILMU ... "));
        // The answer runs from column 59 to the window's edge and wraps onto the next row.
        constexpr std::size_t FirstRowOfAnswer = 20;
        EXPECT_TRUE(test::ShowsAt(screen, 5, 4,
                                  std::string(Question) + c.answer.substr(0, FirstRowOfAnswer)));
        const int below = c.answer.size() > FirstRowOfAnswer ? 6 : 5;
        std::vector<std::string> rows;
        if (c.found != nullptr) {
            rows = test::CardLines(*c.found);
        } else {
            rows = {std::string(NotFound)};
        }
        rows.insert(rows.end(), {"", std::string(PausePrompt), ""});
        EXPECT_TRUE(InteriorRowsAre(screen, below, rows));
        EXPECT_EQ(copy, table);
    }
}

}  // namespace
}  // namespace videoklub
