// A key without a character of its own (an arrow, a page key, a function key) pressed at a
// card's pause is one key: the next card, the refusal or the next question waits for a key of
// its own, and no scan code turns up in an answer.
#include <gtest/gtest.h>

#include <string>

#include "films/film_commands.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::InteriorRowIs;
using test::Keys;
using test::PausePrompt;

bool ShowsCardOf(const ScreenImage& screen, const Film& film) {
    for (int row = 1; row <= ScreenRows; ++row) {
        if (test::RowText(screen, row).find(test::CardLines(film)[1]) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(KeysAtPausesTest, EveryKindOfKeyAtTheFirstCardOfTheListingShowsTheSecondCard) {
    for (const std::string key : {"<down>", "<pgdn>", "<f1>", "<left>", "<del>", "x"}) {
        SCOPED_TRACE(key);
        FilmTable table = test::TableOf({{"PRVI", "P-1"}, {"DRUGI", "P-2"}, {"TRECI", "P-3"}});
        const FilmTable before = table;
        test::CommandHarness h;
        h.Run(Keys(key + key + key), [&](Console& c) { ListAllFilms(c, table); });
        const auto& timeline = h.terminal.timeline;
        ASSERT_EQ(timeline.size(), 3u);
        for (std::size_t slot = 0; slot < 3; ++slot) {
            EXPECT_TRUE(ShowsCardOf(timeline[slot].screen, before[slot])) << "card " << slot + 1;
        }
    }
}

TEST(KeysAtPausesTest, DownAtTheCardOfARentedFilmShowsTheRefusalAndItsPause) {
    FilmTable table = test::TableOf({{"IZDAT", "I-1", "Ana", 'K', 'Z'}, {"DRUGI", "P-2"}});
    const FilmTable before = table;
    test::CommandHarness h;
    h.Run(Keys("<down><down>"), [&](Console& c) { DeleteFirstFilm(c, table); });

    const auto& timeline = h.terminal.timeline;
    ASSERT_EQ(timeline.size(), 2u);
    EXPECT_TRUE(InteriorRowIs(timeline[1].screen, 11, PausePrompt));
    EXPECT_TRUE(InteriorRowIs(
        timeline[1].screen, 12,
        " Nazalost film je izdat. Tek kada se film vrati mozete prisupiti brisanju !"));
    EXPECT_TRUE(InteriorRowIs(timeline[1].screen, 14, PausePrompt));
    EXPECT_EQ(table, before);
}

TEST(KeysAtPausesTest, LeftAtThePauseOfChangingAFilmLeavesTheNextAnswerEmpty) {
    FilmTable table = test::TableOf({{"PRVI", "P-1", "Ana", 'A', 'S'}});
    test::CommandHarness h;
    const std::string toThePause = Keys("1<enter><left>");
    h.Run(toThePause + Keys("n-9<enter>novi<enter>Neko<enter>t<enter>y"),
          [&](Console& c) { ChangeFilm(c, table); });

    // The question waits with nothing typed behind it.
    const ScreenImage& asking = h.terminal.timeline.at(Keys("1<enter>").size() + 1).screen;
    EXPECT_TRUE(InteriorRowIs(asking, 2, " Unesite novi kataloski broj filma : "));
    EXPECT_TRUE(InteriorRowIs(h.Screen(), 2, " Unesite novi kataloski broj filma : n-9"));
    EXPECT_EQ(table[0], test::MakeFilm({"NOVI", "N-9", "Neko", 'T', 'S'}));
}

}  // namespace
}  // namespace videoklub
