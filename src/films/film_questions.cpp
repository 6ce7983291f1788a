/*
 * Asks for the parts of a new film entry that need no look at the table. The genre answer is
 * retried until it passes, so a caller can store it without a further test.
 */
#include "films/film_questions.h"

#include <cstdint>
#include <string_view>

#include "console/colours.h"

namespace videoklub {

void WriteActorsQuestion(Console& console) {
    console.WriteText(" Unesite imena glavnih glumaca : ");
}

void ShowGenreLegend(Console& console) {
    struct Piece {
        std::string_view text;
        std::uint8_t colour;
    };
    // The red initials must match the letters GenreText knows, since those are the answers
    // accepted.
    static constexpr Piece Legend[] = {
        {"  A", ColourRed}, {"kcioni", ColourWhite}, {"  D", ColourRed}, {"rama", ColourWhite},
        {"  S", ColourRed}, {"/f", ColourWhite},     {"  K", ColourRed}, {"omedija", ColourWhite},
        {"  T", ColourRed}, {"riler", ColourWhite},
    };
    // Nothing resets the colour after the loop, so the last piece decides the colour of the
    // question that follows.
    for (const Piece& piece : Legend) {
        console.SetTextColor(piece.colour);
        console.WriteText(piece.text);
    }
}

char ReadGenreInPlace(Console& console) {
    return AskInPlace(
        console, [&] { return UpCaseChar(console.ReadFirstChar()); }, IsGenreCode);
}

char AskFilmGenre(Console& console) {
    ShowGenreLegend(console);
    console.EndLine();
    console.WriteText(" Unesite zanr filma( prvo slovo) : ");
    return ReadGenreInPlace(console);
}

void ReportFilmEntered(Console& console) {
    // Ends the line the cursor stands on, so the message starts on a fresh one.
    console.EndLine();
    WriteLine(console, " Film je ubacen u evidenciju !");
}

}  // namespace videoklub
