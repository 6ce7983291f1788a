#include <gtest/gtest.h>

#include <string>

#include "films/film_commands.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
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

// The questions on screen rows 3 to 7 (the legend on 6), the message on 9, the pause on 11.
TEST(AddFilmTest, ANewFilmEntersSlotOneOnTheShelfAndTheOthersMoveOn) {
    FilmTable table = test::TableOf({{"STARI FILM", "S-1"}, {"DRUGI FILM", "S-2"}});
    const FilmTable before = table;
    test::CommandHarness h;
    h.Run(Keys("k-7<enter>novi film<enter>Mika Mikic<enter>d<enter>x"),
          [&](Console& c) { AddFilm(c, table); });

    const ScreenImage& atPause = h.terminal.timeline.back().screen;
    EXPECT_TRUE(test::FramedWithTitle(atPause, " UNESI NOVI FILM "));
    EXPECT_TRUE(InteriorRowIs(atPause, 2, ""));
    EXPECT_TRUE(InteriorRowsAre(atPause, 3,
                                {
                                    " Unesite kataloski broj filma : k-7",
                                    " Unesite naziv filma : novi film",
                                    " Unesite imena glavnih glumaca : Mika Mikic",
                                    std::string(test::GenreLegend),
                                    " Unesite zanr filma( prvo slovo) : d",
                                    "",
                                    " Film je ubacen u evidenciju !",
                                    "",
                                    std::string(PausePrompt),
                                    "",
                                }));

    EXPECT_EQ(table[0], MakeFilm({"NOVI FILM", "K-7", "Mika Mikic", 'D', 'S'}));
    EXPECT_EQ(table[1], before[0]);
    EXPECT_EQ(table[2], before[1]);
    EXPECT_EQ(CountFilms(table), 3);
}

TEST(AddFilmTest, TwentyNineFilmsTakeAThirtiethAndThirtyRefuseOneMore) {
    FilmTable table = test::NumberedFilms(29);
    const FilmTable before = table;
    test::CommandHarness h;
    h.Run(Keys("k30<enter>film 30<enter>a<enter>t<enter>x"),
          [&](Console& c) { AddFilm(c, table); });
    EXPECT_EQ(CountFilms(table), 30);
    EXPECT_EQ(GetFilmTitle(table[0]).Text(), "FILM 30");
    EXPECT_EQ(table[29], before[28]);

    const FilmTable full = table;
    test::CommandHarness again;
    again.Run(Keys("x"), [&](Console& c) { AddFilm(c, table); });
    // Only the message and the pause: no question is asked.
    ASSERT_EQ(again.terminal.timeline.size(), 1u);
    EXPECT_TRUE(InteriorRowsAre(
        again.Screen(), 2,
        {"", " Vec je evidentirano maksimalnih 30 filmova !", "", std::string(PausePrompt), ""}));
    EXPECT_EQ(table, full);
}

// Catalogue numbers and titles typed in any case meet their upper-case stored forms, in any
// slot; a refusal writes its message below the answer and stores nothing.
TEST(AddFilmTest, ATakenCatalogueNumberOrTitleIsRefusedAndNothingIsStored) {
    struct Case {
        const char* name;
        const char* keys;
        std::vector<std::string> rows;  // from screen row 3
    };
    const Case cases[] = {
        {"catalogue number of slot 1",
         "ab-1<enter>x",
         {" Unesite kataloski broj filma : ab-1",
          " Unesite neki novi kataloski broj, jer ovaj vec postoji !", "", std::string(PausePrompt),
          ""}},
        {"catalogue number of the last film",
         "Zz-3<enter>x",
         {" Unesite kataloski broj filma : Zz-3",
          " Unesite neki novi kataloski broj, jer ovaj vec postoji !", "", std::string(PausePrompt),
          ""}},
        {"title of slot 2",
         "new-1<enter>drugi Film<enter>x",
         {" Unesite kataloski broj filma : new-1", " Unesite naziv filma : drugi Film",
          " Unesite neki novi film, jer je ovaj vec evidentiran !", "", std::string(PausePrompt),
          ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilmTable table =
            test::TableOf({{"PRVI FILM", "AB-1"}, {"DRUGI FILM", "CD-2"}, {"TRECI FILM", "ZZ-3"}});
        const FilmTable before = table;
        test::CommandHarness h;
        h.Run(Keys(c.keys), [&](Console& console) { AddFilm(console, table); });
        EXPECT_TRUE(InteriorRowsAre(h.Screen(), 3, c.rows));
        EXPECT_EQ(table, before);
    }
}

// The answer is read where the question left the cursor, typed over what stands there: a
// longer earlier answer shows behind a shorter one, and no message is written.
TEST(AddFilmTest, TheGenreIsAskedAgainInPlaceUntilItIsOneOfTheFiveLetters) {
    struct Case {
        const char* answers;
        const char* shown;
        char genre;
    };
    const Case cases[] = {
        {"x<enter><enter>drama<enter>", "drama", 'D'},
        {"x-ray<enter>k<enter>", "k-ray", 'K'},
        {"1<enter> s<enter>AKCIJA<enter>", "AKCIJA", 'A'},
        {"<x82><enter>t<enter>", "t", 'T'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        FilmTable table{};
        test::CommandHarness h;
        h.Run(Keys(std::string("k1<enter>film<enter>glumci<enter>") + c.answers + "x"),
              [&](Console& console) { AddFilm(console, table); });
        EXPECT_TRUE(
            InteriorRowsAre(h.Screen(), 7,
                            {" Unesite zanr filma( prvo slovo) : " + std::string(c.shown), "",
                             " Film je ubacen u evidenciju !", "", std::string(PausePrompt)}));
        EXPECT_EQ(GetFilmGenre(table[0]), c.genre);
    }
}

// Each attempt waits at the place right after the question (screen column 37, row 7), with the
// rejected answer still standing there and nothing written below it.
TEST(AddFilmTest, ARejectedGenreLeavesTheCursorAtTheQuestionAndWritesNothing) {
    FilmTable table{};
    test::CommandHarness h;
    h.Run(Keys("k1<enter>film<enter>glumci<enter>xyz<enter><enter>d<enter>x"),
          [&](Console& c) { AddFilm(c, table); });
    // The waits for the empty line and for the d, after xyz was rejected and after the empty
    // line was.
    const std::size_t first = Keys("k1<enter>film<enter>glumci<enter>xyz<enter>").size();
    const auto& timeline = h.terminal.timeline;
    for (const std::size_t wait : {first, first + 1}) {
        SCOPED_TRACE(wait);
        ASSERT_LT(wait, timeline.size());
        const ScreenImage& screen = timeline[wait].screen;
        EXPECT_EQ(screen.cursorColumn, 37);
        EXPECT_EQ(screen.cursorRow, 7);
        EXPECT_TRUE(InteriorRowIs(screen, 7, " Unesite zanr filma( prvo slovo) : xyz"));
        EXPECT_TRUE(InteriorRowIs(screen, 8, ""));
        EXPECT_TRUE(InteriorRowIs(screen, 9, ""));
    }
    EXPECT_TRUE(InteriorRowIs(h.Screen(), 7, " Unesite zanr filma( prvo slovo) : dyz"));
}

// A film with an empty title would count as an empty slot: the title is asked again in place,
// without a message.
TEST(AddFilmTest, AnEmptyTitleIsAskedAgainInPlace) {
    FilmTable table{};
    test::CommandHarness h;
    h.Run(Keys("k1<enter><enter><enter>ok<enter>glumci<enter>s<enter>x"),
          [&](Console& c) { AddFilm(c, table); });
    EXPECT_TRUE(
        InteriorRowsAre(h.Screen(), 4,
                        {" Unesite naziv filma : ok", " Unesite imena glavnih glumaca : glumci",
                         std::string(test::GenreLegend)}));
    EXPECT_EQ(GetFilmTitle(table[0]).Text(), "OK");
    EXPECT_EQ(CountFilms(table), 1);
}

TEST(AddFilmTest, LongAnswersAreCutAndAnyByteIsStoredAsTyped) {
    const std::string actors60 = "Ana Anic, Bora Boric, Ceca Cecic, Dule Dulic, Eva Evic, Fica";
    ASSERT_EQ(actors60.size(), 60u);
    const std::string title45 = "dugacak naslov filma koji ima cetrdeset pet !";
    ASSERT_EQ(title45.size(), 45u);
    FilmTable table{};
    test::CommandHarness h;
    h.Run(Keys("k<x82><xff>a<enter>" + title45 + "<enter>" + actors60 + "<enter>k<enter>x"),
          [&](Console& c) { AddFilm(c, table); });
    EXPECT_EQ(GetFilmActors(table[0]).Text(), actors60.substr(0, 40));
    EXPECT_EQ(GetFilmTitle(table[0]).Text(), "DUGACAK NASLOV FILMA KOJI IMA CETRDESET ");
    // Bytes above 127 are kept and shown as their glyphs; only a to z are upper-cased.
    EXPECT_EQ(GetFilmCatalogueNumber(table[0]).Text(),
              "K\x82\xff"
              "A");
    EXPECT_EQ(test::TextAt(h.Screen(), 34, 3, 4),
              "k\x82\xff"
              "a");
}

TEST(AddFilmTest, CtrlCAtAQuestionIsTheBreakAndStoresNothing) {
    for (const char* keys : {"<ctrl-c>", "k9<enter>film<enter>glumci<enter>x<enter><ctrl-c>"}) {
        SCOPED_TRACE(keys);
        FilmTable table = test::NumberedFilms(2);
        const FilmTable before = table;
        test::CommandHarness h;
        h.terminal.Type(Keys(keys));
        test::ExpectStop(255, "", [&] { AddFilm(h.console, table); });
        EXPECT_EQ(table, before);
    }
}

}  // namespace
}  // namespace videoklub
