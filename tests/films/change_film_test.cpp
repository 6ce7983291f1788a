#include <gtest/gtest.h>

#include <string>

#include "films/film_commands.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
#include "support/decoded_keys.h"
#include "support/expect_stop.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::InteriorRowIs;
using test::InteriorRowsAre;
using test::Keys;
using test::MakeFilm;
using test::PausePrompt;

constexpr std::string_view PositionQuestion = " Unesite poziciju filma koji zelite da promenite : ";

FilmTable ThreeFilms() {
    return test::TableOf({{"PRVI", "P-1", "Ana", 'A', 'S'},
                          {"DRUGI", "P-2", "Bora", 'K', 'Z'},
                          {"TRECI", "P-3", "Ceca", 'T', 'S'}});
}

TEST(ChangeFilmTest, AnEmptyTableGetsItsMessageAndThePause) {
    FilmTable table{};
    test::CommandHarness h;
    h.Run(Keys("x"), [&](Console& c) { ChangeFilm(c, table); });
    ASSERT_EQ(h.terminal.timeline.size(), 1u);
    EXPECT_TRUE(test::FramedWithTitle(h.Screen(), " PROMENA PODATAKA FILMA "));
    EXPECT_TRUE(InteriorRowsAre(
        h.Screen(), 2,
        {"", "", " Ne postoji nijedan film u evidenciji !", "", std::string(PausePrompt), ""}));
    EXPECT_EQ(table, FilmTable{});
}

// The card of the chosen film on a cleared window, a pause, then the questions from the top of
// the window cleared again. The film keeps its slot and is back on the shelf.
TEST(ChangeFilmTest, TheChosenFilmIsEnteredAnewInItsSlotAndStandsOnTheShelf) {
    FilmTable table = ThreeFilms();
    const FilmTable before = table;
    test::CommandHarness h;
    h.Run(Keys("2<enter>x") + Keys("n-9<enter>novi naslov<enter>Neko Novi<enter>t<enter>y"),
          [&](Console& c) { ChangeFilm(c, table); });

    const auto& timeline = h.terminal.timeline;
    const ScreenImage& asking = timeline.at(0).screen;
    EXPECT_TRUE(test::FramedWithTitle(asking, " PROMENA PODATAKA FILMA "));
    EXPECT_TRUE(InteriorRowsAre(
        asking, 2,
        {"", "", " Ukupno ima 3 filmova u evidenciji !", std::string(PositionQuestion), ""}));
    EXPECT_EQ(asking.cursorColumn, 53);
    EXPECT_EQ(asking.cursorRow, 5);

    const ScreenImage& card = timeline.at(Keys("2<enter>").size()).screen;
    std::vector<std::string> rows = {"", ""};
    for (const std::string& line : test::CardLines(before[1])) {
        rows.push_back(line);
    }
    rows.insert(rows.end(), {"", std::string(PausePrompt), ""});
    EXPECT_TRUE(InteriorRowsAre(card, 2, rows));

    EXPECT_TRUE(InteriorRowsAre(h.Screen(), 2,
                                {
                                    " Unesite novi kataloski broj filma : n-9",
                                    " Unesite nov naziv filma : novi naslov",
                                    " Unesite imena glavnih glumaca : Neko Novi",
                                    std::string(test::GenreLegend),
                                    " Unesite zanr filma( prvo slovo) : t",
                                    "",
                                    " Film je ubacen u evidenciju !",
                                    "",
                                    std::string(PausePrompt),
                                    "",
                                }));

    EXPECT_EQ(table[0], before[0]);
    EXPECT_EQ(table[1], MakeFilm({"NOVI NASLOV", "N-9", "Neko Novi", 'T', 'S'}));
    EXPECT_EQ(table[2], before[2]);
    EXPECT_EQ(table[3], before[3]);
}

// Each rejected answer is typed over at screen column 53 of row 5, without a message; the
// position must be a number of a slot that holds a film.
TEST(ChangeFilmTest, APositionOutsideTheFilmsIsAskedAgainInPlace) {
    FilmTable table = ThreeFilms();
    const FilmTable before = table;
    test::CommandHarness h;
    const std::string rejected = "0<enter>4<enter>31<enter>-2<enter>abc<enter><enter>";
    // Position 3 is taken; the change then ends at a catalogue number another film has.
    h.Run(Keys(rejected + "3<enter>x" + "p-1<enter>y"), [&](Console& c) { ChangeFilm(c, table); });

    const auto& timeline = h.terminal.timeline;
    std::size_t wait = 0;
    for (const char* answer : {"0", "4", "31", "-2", "abc", ""}) {
        wait += Keys(answer).size() + 1;
        SCOPED_TRACE(std::string("after the answer \"") + answer + "\"");
        const ScreenImage& screen = timeline.at(wait).screen;
        EXPECT_EQ(screen.cursorColumn, 53);
        EXPECT_EQ(screen.cursorRow, 5);
        EXPECT_TRUE(InteriorRowIs(screen, 6, ""));
    }
    // What was typed over stands behind the shorter answers.
    EXPECT_TRUE(InteriorRowIs(timeline.at(wait).screen, 5, std::string(PositionQuestion) + "abc"));
    // Slot 3's card comes next.
    EXPECT_TRUE(InteriorRowIs(timeline.at(wait + 2).screen, 4, test::CardLines(before[2])[0]));
    EXPECT_EQ(table, before);
}

TEST(ChangeFilmTest, EveryPositionOfAFilmIsTakenUpToThirty) {
    struct Case {
        int films;
        int position;
    };
    for (const Case c : {Case{3, 1}, Case{3, 2}, Case{3, 3}, Case{30, 30}}) {
        SCOPED_TRACE(std::to_string(c.position) + " of " + std::to_string(c.films));
        FilmTable table = test::NumberedFilms(c.films);
        const FilmTable before = table;
        test::CommandHarness h;
        // A catalogue number that another film has ends the change unchanged.
        const std::string other = c.position == 1 ? "k2" : "k1";
        h.Run(Keys(std::to_string(c.position) + "<enter>x" + other + "<enter>y"),
              [&](Console& console) { ChangeFilm(console, table); });
        const std::size_t cardWait = Keys(std::to_string(c.position) + "<enter>").size();
        EXPECT_TRUE(InteriorRowIs(h.terminal.timeline.at(cardWait).screen, 4,
                                  " Naziv filma : FILM " + std::to_string(c.position)));
        EXPECT_EQ(table, before);
    }
}

// The chosen film itself is left out of the duplicate checks; any other film with the same
// catalogue number or title refuses the change, in any case, and the film keeps all its data.
TEST(ChangeFilmTest, AnotherFilmsCatalogueNumberOrTitleRefusesTheChange) {
    struct Case {
        const char* name;
        const char* answers;
        std::vector<std::string> rows;  // from screen row 2
    };
    const Case cases[] = {
        {"catalogue number of slot 3",
         "p-3<enter>",
         {" Unesite novi kataloski broj filma : p-3",
          " Film sa takvim kataloskim brojem je vec evidentiran !", "", std::string(PausePrompt),
          ""}},
        {"title of slot 1",
         "p-2<enter>Prvi<enter>",
         {" Unesite novi kataloski broj filma : p-2", " Unesite nov naziv filma : Prvi",
          " Film sa takvim imenom je vec evidentiran !", "", std::string(PausePrompt), ""}},
        // The first 40 characters are what the film would keep: they are another film's title.
        {"a title longer than 40 whose first 40 are another film's",
         "p-9<enter>ovo je naslov od tacno cetrdeset slova ! i jos<enter>",
         {" Unesite novi kataloski broj filma : p-9",
          " Unesite nov naziv filma : ovo je naslov od tacno cetrdeset slova ! i jos",
          " Film sa takvim imenom je vec evidentiran !", "", std::string(PausePrompt), ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilmTable table = test::TableOf({{"PRVI", "P-1"},
                                         {"DRUGI", "P-2", "Bora", 'K', 'Z'},
                                         {"TRECI", "P-3"},
                                         {"OVO JE NASLOV OD TACNO CETRDESET SLOVA !", "P-4"}});
        ASSERT_EQ(GetFilmTitle(table[3]).Length(), 40);
        const FilmTable before = table;
        test::CommandHarness h;
        h.Run(Keys(std::string("2<enter>x") + c.answers + "y"),
              [&](Console& console) { ChangeFilm(console, table); });
        EXPECT_TRUE(InteriorRowsAre(h.Screen(), 2, c.rows));
        EXPECT_EQ(table, before);
    }
}

TEST(ChangeFilmTest, TheFilmMayKeepItsOwnCatalogueNumberAndTitle) {
    FilmTable table = ThreeFilms();
    test::CommandHarness h;
    h.Run(Keys("2<enter>x"
               "p-2<enter>drugi<enter>Nova Postava<enter>d<enter>y"),
          [&](Console& c) { ChangeFilm(c, table); });
    EXPECT_EQ(table[1], MakeFilm({"DRUGI", "P-2", "Nova Postava", 'D', 'S'}));
}

// The answers are read up to a line's length and cut when stored: 40 characters of a title or
// a catalogue number, 100 of the actors. An empty title is asked again in place.
TEST(ChangeFilmTest, LongAnswersAreCutAndAnEmptyTitleIsAskedAgain) {
    const std::string title50 = "naslov od pedeset slova, sto je vise nego cetrdese";
    const std::string number45 = "kataloski broj od cetrdeset i pet znakova ...";
    const std::string actors120 = std::string(60, 'a') + std::string(60, 'B');
    ASSERT_EQ(title50.size(), 50u);
    ASSERT_EQ(number45.size(), 45u);
    FilmTable table = ThreeFilms();
    test::CommandHarness h;
    h.Run(Keys("1<enter>x" + number45 + "<enter><enter>" + title50 + "<enter>" + actors120 +
               "<enter>s<enter>y"),
          [&](Console& c) { ChangeFilm(c, table); });
    EXPECT_EQ(GetFilmTitle(table[0]).Text(), "NASLOV OD PEDESET SLOVA, STO JE VISE NEG");
    EXPECT_EQ(GetFilmCatalogueNumber(table[0]).Text(), "KATALOSKI BROJ OD CETRDESET I PET ZNAKOV");
    EXPECT_EQ(GetFilmActors(table[0]).Text(), actors120.substr(0, 100));
    EXPECT_EQ(CountFilms(table), 3);
}

// A letter written as two that the cut to a field would split is kept whole or not at all: a
// title of 39 letters and "đ" keeps the 39, never "...AD", in every field the film has.
TEST(ChangeFilmTest, TheCutToAFieldNeverSplitsALetterWrittenAsTwo) {
    const std::string a39(39, 'A');
    const std::string b99(99, 'b');
    FilmTable table = ThreeFilms();
    test::CommandHarness h;
    h.terminal.TypeKeys(test::DecodedKeys("1\rx" + a39 + "\xc4\x91\r" + a39 + "\xc4\x91\r" + b99 +
                                          "\xd0\x89\rs\ry"));
    h.Run("", [&](Console& c) { ChangeFilm(c, table); });
    EXPECT_EQ(GetFilmCatalogueNumber(table[0]).Text(), a39);
    EXPECT_EQ(GetFilmTitle(table[0]).Text(), a39);
    EXPECT_EQ(GetFilmActors(table[0]).Text(), b99);
    // The line showed the whole answer as typed.
    bool shown = false;
    for (const test::Shown& screen : h.terminal.timeline) {
        for (int row = 1; row <= ScreenRows; ++row) {
            shown = shown ||
                    test::RowText(screen.screen, row).find(" : " + a39 + "dj") != std::string::npos;
        }
    }
    EXPECT_TRUE(shown);
}

// The title and the catalogue number are stored before the actors are asked for; a break
// after that stops the program, so nothing of it reaches the film file.
TEST(ChangeFilmTest, CtrlCAtAQuestionOrThePauseIsTheBreak) {
    for (const char* keys : {"<ctrl-c>", "2<enter><ctrl-c>",
                             "2<enter>x"
                             "p-9<enter><ctrl-c>"}) {
        SCOPED_TRACE(keys);
        FilmTable table = ThreeFilms();
        const FilmTable before = table;
        test::CommandHarness h;
        h.terminal.Type(Keys(keys));
        test::ExpectStop(255, "", [&] { ChangeFilm(h.console, table); });
        EXPECT_EQ(table, before);
    }
}

}  // namespace
}  // namespace videoklub
