/*
 * Console steps for entering a film, which write prompts and return answers but store nothing in a
 * film or table.
 */
#include "films/film_command_steps.h"

namespace videoklub {

void WriteLine(Console& console, std::string_view text) {
    console.WriteText(text);
    console.EndLine();
}

void WriteActorsQuestion(Console& console) {
    console.WriteText(" Unesite imena glavnih glumaca : ");
}

// Upper-casing comes before the test, so a typed k passes IsGenreCode and is returned as K.
char ReadGenreInPlace(Console& console) {
    return AskInPlace(
        console, [&] { return UpCaseChar(console.ReadFirstChar()); }, IsGenreCode);
}

char AskFilmGenre(Console& console) {
    ShowGenreLegend(console);
    // The legend leaves its line open.
    console.EndLine();
    console.WriteText(" Unesite zanr filma( prvo slovo) : ");
    return ReadGenreInPlace(console);
}

void ReportFilmEntered(Console& console) {
    console.EndLine();
    WriteLine(console, " Film je ubacen u evidenciju !");
}

}  // namespace videoklub
