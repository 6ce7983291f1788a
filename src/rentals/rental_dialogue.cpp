/*
 * Holds the prompts and messages of the rental dialogue. The two questions whose answer can be
 * refused go through AskInPlace, given one lambda that reads and one that accepts, so their
 * callers get an accepted answer; a title is read once and unchecked, and whether it names a film
 * is left to the caller.
 */
#include "rentals/rental_dialogue.h"

#include <string_view>

#include "console/screens.h"

namespace videoklub {

namespace {

constexpr std::string_view AnotherCassetteQuestion =
    " Da li zelite da iznajmite jos neku kasetu (D/N) ?";
constexpr std::string_view NoSuchFilmMessage = " Film sa takvim imenom ne postoji u evidenciji !";
constexpr std::string_view TitlesFullMessage = " Clan ne moze iznajmiti vise od 10 kaseta !";

constexpr char Yes = 'D';
constexpr char No = 'N';

}  // namespace

std::int16_t AskCardNumberAboveZero(Console& console) {
    return AskInPlace(
               console, [&] { return ParseInteger(console.ReadLine<AnswerCapacity>().View()); },
               [](const ParsedInteger& card) { return card.errorPosition == 0 && card.value > 0; })
        .value;
}

RentedTitle ReadTitleLine(Console& console) {
    return UpCase(console.ReadLine<AnswerCapacity>());
}

bool WantsAnotherCassette(Console& console) {
    console.WriteText(AnotherCassetteQuestion);
    // The character is upper-cased before the test, so the test and the comparison with Yes below
    // need to know one case only.
    const char answer = AskInPlace(
        console, [&] { return UpCaseChar(console.ReadFirstChar()); },
        [](char character) { return character == Yes || character == No; });
    return answer == Yes;
}

void ReportNoSuchFilm(Console& console) {
    console.WriteText(NoSuchFilmMessage);
    console.EndLine();
}

void ReportTitlesFull(Console& console) {
    console.WriteText(TitlesFullMessage);
    console.EndLine();
}

}  // namespace videoklub
