#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_image.h"
#include "films/film_card.h"
#include "support/scripted_terminal.h"

namespace videoklub {
namespace {

using test::ScriptedTerminal;

// The card as the film commands print it: inside the frame's interior (screen columns 2 to 78,
// rows 2 to 24), from column 1 of window row 4, which is screen row 5. The window is cleared
// white on blue and the card written yellow on blue, so the cells the card wrote, trailing
// blanks included, can be told from the cleared ones.
class ShowFilmTest : public ::testing::Test {
  protected:
    static constexpr int Left = 2;
    static constexpr int Top = 2;
    static constexpr int Right = 78;
    static constexpr int FirstRow = 4;  // of the window
    static constexpr std::uint8_t CardAttribute = MakeAttribute(14, 1);

    ShowFilmTest() {
        console.SetWindow(Left, Top, Right, 24);
        console.SetBackground(1);
        ClearForCard();

        InitFilm(film);
        SetFilmTitle(film, "KO TO TAMO PEVA");
        SetFilmActors(film, "Pavle Vujisic, Dragan Nikolic");
        SetFilmCatalogueNumber(film, "K-0017");
        SetFilmGenre(film, 'K');
        SetFilmStatus(film, 'S');
    }

    // A cleared window, white on blue, with the cursor where the card begins, yellow on blue.
    void ClearForCard() {
        console.SetTextColor(15);
        console.ClearWindow();
        console.SetTextColor(14);
        console.MoveCursor(1, FirstRow);
    }

    // The cells of a window row that the card wrote, from the window's first column on.
    std::string Written(int windowRow, int fromColumn = 1) const {
        const ScreenImage& screen = console.Screen();
        const int row = Top - 1 + windowRow;
        std::string text;
        for (int column = Left - 1 + fromColumn;
             column <= Right && screen.At(column, row).attribute == CardAttribute; ++column) {
            text.push_back(static_cast<char>(screen.At(column, row).character));
        }
        return text;
    }

    // The window rows from FirstRow on against the card's lines; the rows below stay as cleared
    // and the cursor waits at column 1 of the row after the last line.
    void ExpectCard(const std::vector<std::string>& lines) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int row = FirstRow + static_cast<int>(i);
            SCOPED_TRACE("window row " + std::to_string(row));
            EXPECT_EQ(Written(row), lines[i]);
        }
        const int after = FirstRow + static_cast<int>(lines.size());
        EXPECT_EQ(Written(after), "");
        EXPECT_EQ(console.CursorColumn(), 1);
        EXPECT_EQ(console.CursorRow(), after);
    }

    ScriptedTerminal terminal;
    Console console{terminal};
    Film film;
};

TEST_F(ShowFilmTest, EachGenreLetterShowsItsTextOnALineOfItsOwn) {
    struct Case {
        char genre;
        std::string line;
    };
    const Case cases[] = {
        {'A', " Zanr filma :  AKCIJA "},
        {'D', " Zanr filma :  DRAMA "},
        {'K', " Zanr filma :  KOMEDIJA"},  // the one text without a trailing blank
        {'S', " Zanr filma :  NAUCNA FANTASTIKA "},
        {'T', " Zanr filma :  TRILER "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genre);
        ClearForCard();
        SetFilmGenre(film, c.genre);
        ShowFilm(console, film);
        ExpectCard({
            " Naziv filma : KO TO TAMO PEVA",
            " Kataloski broj je : K-0017",
            " Glavne uloge : Pavle Vujisic, Dragan Nikolic",
            c.line,
            " Status :  Film KO TO TAMO PEVA nije izdat.",
        });
    }
}

// Any other genre character writes nothing behind the label and leaves the line open, so the
// status follows on the same screen line and the card takes four lines.
TEST_F(ShowFilmTest, AnyOtherGenreRunsOnIntoTheStatusLine) {
    for (const char genre : {' ', '\0', 'a', 'k', 'X', '\xFF'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(genre)));
        ClearForCard();
        SetFilmGenre(film, genre);
        ShowFilm(console, film);
        ExpectCard({
            " Naziv filma : KO TO TAMO PEVA",
            " Kataloski broj je : K-0017",
            " Glavne uloge : Pavle Vujisic, Dragan Nikolic",
            " Zanr filma :  Status :  Film KO TO TAMO PEVA nije izdat.",
        });
    }
}

TEST_F(ShowFilmTest, OnlyStatusZShowsTheFilmAsRentedOut) {
    struct Case {
        char status;
        std::string line;
    };
    const Case cases[] = {
        {'Z', " Status :  Film KO TO TAMO PEVA je izdat."},
        {'S', " Status :  Film KO TO TAMO PEVA nije izdat."},
        {' ', " Status :  Film KO TO TAMO PEVA nije izdat."},
        {'\0', " Status :  Film KO TO TAMO PEVA nije izdat."},
        {'z', " Status :  Film KO TO TAMO PEVA nije izdat."},
        {'I', " Status :  Film KO TO TAMO PEVA nije izdat."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.status)));
        ClearForCard();
        SetFilmStatus(film, c.status);
        ShowFilm(console, film);
        EXPECT_EQ(Written(FirstRow + 4), c.line);
    }
}

// The card starts where the cursor stands and leaves what is already in the window, as the
// commands that print a line before it rely on.
TEST_F(ShowFilmTest, TheCardStartsAtTheCursorWithoutClearingTheWindow) {
    console.MoveCursor(1, 1);
    console.WriteText(" Film na prvoj poziciji je : ");
    SetFilmTitle(film, "");
    SetFilmActors(film, "");
    SetFilmCatalogueNumber(film, "");
    ShowFilm(console, film);
    EXPECT_EQ(Written(1), " Film na prvoj poziciji je :  Naziv filma : ");
    EXPECT_EQ(Written(2), " Kataloski broj je : ");
    EXPECT_EQ(Written(3), " Glavne uloge : ");
    EXPECT_EQ(Written(4), " Zanr filma :  KOMEDIJA");
    EXPECT_EQ(Written(5), " Status :  Film  nije izdat.");
    EXPECT_EQ(console.CursorRow(), 6);
}

}  // namespace
}  // namespace videoklub
