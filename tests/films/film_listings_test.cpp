// The two listings: the films of one genre on the shelf, and all films.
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

// A card on a cleared window from a screen row, the pause prompt after one empty row, and
// nothing else in the window.
::testing::AssertionResult CardScreen(const ScreenImage& screen, int cardRow, const Film& film) {
    std::vector<std::string> rows(static_cast<std::size_t>(cardRow - 2), "");
    for (const std::string& line : test::CardLines(film)) {
        rows.push_back(line);
    }
    rows.insert(rows.end(), {"", std::string(PausePrompt)});
    rows.resize(23, "");
    return InteriorRowsAre(screen, 2, rows);
}

// Slots 1 and 4 hold dramas on the shelf, slot 2 a drama out on rent, slot 3 an action film.
FilmTable Shelf() {
    return test::TableOf({{"DRAMA JEDAN", "D-1", "Ana", 'D', 'S'},
                          {"DRAMA IZDATA", "D-2", "Bora", 'D', 'Z'},
                          {"AKCIJA", "A-1", "Ceca", 'A', 'S'},
                          {"DRAMA DVA", "D-3", "Dule", 'D', 'S'}});
}

TEST(ListShelfFilmsByGenreTest, TheQuestionStandsBelowTheLegendAndIsAskedAgainInPlace) {
    FilmTable table = Shelf();
    test::CommandHarness h;
    const std::string answers = "xyz<enter><enter>d<enter>";
    h.Run(Keys(answers + "12"), [&](Console& c) { ListShelfFilmsByGenre(c, table); });

    // The wait for the d: the legend at column 5 of row 4, the question on row 6 with the
    // rejected answer still standing, the cursor back behind the question.
    const ScreenImage& asking = h.terminal.timeline.at(Keys("xyz<enter><enter>").size()).screen;
    EXPECT_TRUE(test::FramedWithTitle(asking, " PREGLED NEIZDATIH FILMOVA "));
    EXPECT_TRUE(InteriorRowsAre(asking, 2,
                                {"", "", "   " + std::string(test::GenreLegend), "",
                                 "Izaberite zanr za pretragu( prvo slovo ) : xyz", "", ""}));
    EXPECT_EQ(asking.cursorColumn, 45);
    EXPECT_EQ(asking.cursorRow, 6);
}

// One card per screen from screen row 5, in slot order; the drama out on rent is skipped and
// the pause after the last card ends the command.
TEST(ListShelfFilmsByGenreTest, TheFilmsOfTheGenreOnTheShelfOneCardPerScreen) {
    FilmTable table = Shelf();
    const FilmTable before = table;
    test::CommandHarness h;
    const std::string answer = Keys("d<enter>");
    h.Run(answer + "12", [&](Console& c) { ListShelfFilmsByGenre(c, table); });

    const auto& timeline = h.terminal.timeline;
    ASSERT_EQ(timeline.size(), answer.size() + 2);
    EXPECT_TRUE(CardScreen(timeline[answer.size()].screen, 5, before[0]));
    EXPECT_TRUE(CardScreen(timeline[answer.size() + 1].screen, 5, before[3]));
    EXPECT_EQ(table, before);
}

// A film file may hold any byte as a film's status: only S puts a film on the shelf.
TEST(ListShelfFilmsByGenreTest, OnlyAFilmWhoseStatusIsSIsListed) {
    struct Case {
        const char* name;
        char status;
        bool listed;
    };
    const Case cases[] = {
        {"S, on the shelf", 'S', true},      {"Z, out on rent", 'Z', false},
        {"blank, never set", ' ', false},    {"a zero byte", '\0', false},
        {"a small s", 's', false},           {"another letter", 'X', false},
        {"a byte above 127", '\xE1', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilmTable table = test::TableOf({{"DRAMA PRVA", "D-1", "Ana", 'D', c.status},
                                         {"DRAMA NA POLICI", "D-2", "Bora", 'D', 'S'}});
        const FilmTable before = table;
        test::CommandHarness h;
        const std::string answer = Keys("d<enter>");
        h.Run(answer + (c.listed ? "12" : "1"),
              [&](Console& console) { ListShelfFilmsByGenre(console, table); });

        const auto& timeline = h.terminal.timeline;
        const std::size_t cards = c.listed ? 2 : 1;
        EXPECT_EQ(timeline.size(), answer.size() + cards);
        if (timeline.size() < answer.size() + cards) {
            continue;
        }
        std::size_t wait = answer.size();
        if (c.listed) {
            EXPECT_TRUE(CardScreen(timeline[wait++].screen, 5, before[0]));
        }
        EXPECT_TRUE(CardScreen(timeline[wait].screen, 5, before[1]));
        EXPECT_EQ(table, before);
    }
}

TEST(ListShelfFilmsByGenreTest, NoFilmOfTheGenreOnTheShelfGivesItsMessage) {
    struct Case {
        const char* name;
        FilmTable table;
        const char* answer;
    };
    const Case cases[] = {
        {"the only comedy is out on rent",
         test::TableOf({{"KOMEDIJA", "K-1", "Ana", 'K', 'Z'}, {"DRAMA", "D-1"}}), "k<enter>"},
        {"no thriller", Shelf(), "t<enter>"},
        {"an empty table", FilmTable{}, "s<enter>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilmTable table = c.table;
        test::CommandHarness h;
        h.Run(Keys(std::string(c.answer) + "x"),
              [&](Console& console) { ListShelfFilmsByGenre(console, table); });
        EXPECT_EQ(h.terminal.timeline.size(), 3u);
        // Cleared, the message at column 4 of screen row 5.
        EXPECT_TRUE(
            InteriorRowsAre(h.Screen(), 2,
                            {"", "", "", "   Nazalost, film tog zanra ne postoji u evidenciji !",
                             "", std::string(PausePrompt), ""}));
        EXPECT_EQ(table, c.table);
    }
}

TEST(ListAllFilmsTest, AnEmptyTableGetsItsMessageOnTheFirstRowAndOnePause) {
    FilmTable table{};
    test::CommandHarness h;
    h.Run(Keys("x"), [&](Console& c) { ListAllFilms(c, table); });
    ASSERT_EQ(h.terminal.timeline.size(), 1u);
    EXPECT_TRUE(test::FramedWithTitle(h.Screen(), " PREGLED SVIH FILOMVA "));
    EXPECT_TRUE(
        InteriorRowsAre(h.Screen(), 2, {" Nema filmova ! ", "", std::string(PausePrompt), ""}));
}

// Every film, out on rent or not, one card per screen from screen row 4, slot 1 first.
TEST(ListAllFilmsTest, EveryFilmOneCardPerScreenInSlotOrder) {
    FilmTable table = Shelf();
    const FilmTable before = table;
    test::CommandHarness h;
    h.Run(Keys("1234"), [&](Console& c) { ListAllFilms(c, table); });
    const auto& timeline = h.terminal.timeline;
    ASSERT_EQ(timeline.size(), 4u);
    for (std::size_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot + 1));
        EXPECT_TRUE(test::FramedWithTitle(timeline[slot].screen, " PREGLED SVIH FILOMVA "));
        EXPECT_TRUE(CardScreen(timeline[slot].screen, 4, before[slot]));
    }
    EXPECT_EQ(table, before);
}

}  // namespace
}  // namespace videoklub
