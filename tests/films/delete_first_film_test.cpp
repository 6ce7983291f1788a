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
using test::InteriorRowsAre;
using test::Keys;
using test::PausePrompt;

// What the slots of a table hold after a deletion: the films named, then InitFilm's values.
FilmTable Expected(std::initializer_list<Film> films) {
    FilmTable table{};
    for (Film& slot : table) {
        InitFilm(slot);
    }
    std::size_t slot = 0;
    for (const Film& film : films) {
        table.at(slot++) = film;
    }
    return table;
}

TEST(DeleteFirstFilmTest, AnEmptyTableGetsItsMessageAndOnePause) {
    FilmTable table{};
    test::CommandHarness h;
    h.Run(Keys("x"), [&](Console& c) { DeleteFirstFilm(c, table); });
    ASSERT_EQ(h.terminal.timeline.size(), 1u);
    EXPECT_TRUE(test::FramedWithTitle(h.Screen(), " BRISANJE FILMOVA "));
    EXPECT_TRUE(InteriorRowsAre(
        h.Screen(), 2, {"", "", " U evidenciji nema filmova !", "", std::string(PausePrompt), ""}));
    EXPECT_EQ(table, FilmTable{});
}

// The card of slot 1 from screen row 5, a pause, and the key that ends it deletes the film: a
// film on the shelf or with a blank status alike.
TEST(DeleteFirstFilmTest, TheFilmOfSlotOneIsShownAndAfterThePauseDeleted) {
    for (const char status : {'S', ' '}) {
        SCOPED_TRACE(std::string("status ") + status);
        FilmTable table = test::TableOf(
            {{"PRVI", "P-1", "Ana", 'A', status}, {"DRUGI", "P-2"}, {"TRECI", "P-3", "Eva", 'T'}});
        const FilmTable before = table;
        test::CommandHarness h;
        h.Run(Keys("xy"), [&](Console& c) { DeleteFirstFilm(c, table); });

        ASSERT_EQ(h.terminal.timeline.size(), 2u);
        std::vector<std::string> card = {"", "", " Film na prvoj poziciji je : "};
        for (const std::string& line : test::CardLines(before[0])) {
            card.push_back(line);
        }
        card.insert(card.end(), {"", std::string(PausePrompt), ""});
        EXPECT_TRUE(InteriorRowsAre(h.terminal.timeline[0].screen, 2, card));

        // The window cleared, the message on screen row 4.
        EXPECT_TRUE(InteriorRowsAre(
            h.Screen(), 2,
            {"", "", " Film je uspesno obrisan !", "", std::string(PausePrompt), "", ""}));
        EXPECT_EQ(table, Expected({before[1], before[2]}));
    }
}

// Below the pause prompt of the card comes the refusal, then a second pause.
TEST(DeleteFirstFilmTest, AFilmOutOnRentIsNotDeleted) {
    FilmTable table = test::TableOf({{"IZDAT", "I-1", "Ana", 'K', 'Z'}, {"DRUGI", "P-2"}});
    const FilmTable before = table;
    test::CommandHarness h;
    h.Run(Keys("xy"), [&](Console& c) { DeleteFirstFilm(c, table); });

    ASSERT_EQ(h.terminal.timeline.size(), 2u);
    EXPECT_TRUE(InteriorRowIs(h.terminal.timeline[0].screen, 11, PausePrompt));
    EXPECT_TRUE(InteriorRowIs(h.terminal.timeline[0].screen, 12, ""));
    EXPECT_TRUE(InteriorRowsAre(
        h.Screen(), 4,
        {" Film na prvoj poziciji je : ", " Naziv filma : IZDAT", " Kataloski broj je : I-1",
         " Glavne uloge : Ana", " Zanr filma :  KOMEDIJA", " Status :  Film IZDAT je izdat.", "",
         std::string(PausePrompt),
         " Nazalost film je izdat. Tek kada se film vrati mozete prisupiti brisanju !", "",
         std::string(PausePrompt), ""}));
    EXPECT_EQ(table, before);
}

// A film file written by other means may hold an empty slot between films: no film behind it
// is lost.
TEST(DeleteFirstFilmTest, FilmsBehindAnEmptySlotAreKept) {
    FilmTable table =
        test::TableOf({{"PRVI", "P-1"}, {"DRUGI", "P-2"}, {"", ""}, {"CETVRTI", "P-4"}});
    const FilmTable before = table;
    test::CommandHarness h;
    h.Run(Keys("xy"), [&](Console& c) { DeleteFirstFilm(c, table); });
    EXPECT_EQ(table, Expected({before[1], before[3]}));
}

}  // namespace
}  // namespace videoklub
