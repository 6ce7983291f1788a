#include <cstdint>
#include <string_view>

#include "console/screens.h"
#include "rentals/film_search.h"
#include "rentals/rental_commands.h"
#include "rentals/rental_dialogue.h"
#include "rentals/rental_screen.h"
#include "rentals/stamp_today.h"

namespace videoklub {

namespace {

constexpr std::string_view FrameTitle = " IZNAJMLJIVANJE KASETA ";
constexpr std::string_view CardQuestion =
    " Unesite broj clanske kartice clana koji iznajmljuje kasete : ";
constexpr std::string_view NotAMemberMessage = " Vi niste clan ovog video kluba !";
constexpr std::string_view DebtMessage =
    " Odbija se zahtev! Imate neizmirena dugovanja za iznajmljene kasete !";
constexpr std::string_view TitleQuestion = " Unesite ime filma koji clan hoce da iznajmi : ";
constexpr std::string_view AlreadyRentedMessage = " Nazalost, taj film je iznajmljen !";

// No debt, or a member whose status was never set, may rent.
bool MayRent(const Member& member) {
    const char status = GetMemberStatus(member);
    return status == MemberStatus::NoDebt || status == MemberStatus::Unset;
}

// The title loop: films named one after another until the answer N. Each film rented is
// changed at once; the titles gather in `titles` from slot 1.
void RentFilms(Console& console, FilmTable& films, Member& member, RentedTitles& titles) {
    int nextTitle = 1;
    for (;;) {
        console.ClearWindow();
        console.MoveCursor(QuestionColumn, QuestionRow);
        console.WriteText(TitleQuestion);
        const RentedTitle title = ReadTitleLine(console);
        Film* film = FindFilmToRent(films, title);
        if (film == nullptr) {
            ReportNoSuchFilm(console);
        } else if (GetFilmStatus(*film) != FilmStatus::OnShelf) {
            console.WriteText(AlreadyRentedMessage);
            console.EndLine();
        } else if (nextTitle > RentedTitleSlotCount) {
            // A member holds ten titles, and the return finds the films only through them: an
            // eleventh film stays on the shelf, and the run ends with the ten recorded.
            ReportTitlesFull(console);
            return;
        } else {
            titles.Slot(nextTitle) = GetFilmTitle(*film);
            SetFilmStatus(*film, FilmStatus::RentedOut);
            ++nextTitle;
            RentalDate today;
            StampToday(console, today);
            SetRentalDate(member, today);
            SetMemberStatus(member, MemberStatus::NotPaid);
        }
        if (!WantsAnotherCassette(console)) {
            return;
        }
    }
}

}  // namespace

void RentCassettes(Console& console, FilmTable& films, MemberList& members) {
    RentedTitles titles;
    DrawCommandFrame(console, FrameTitle);
    console.MoveCursor(QuestionColumn, QuestionRow);
    console.WriteText(CardQuestion);
    const std::int16_t card = AskCardNumberAboveZero(console);

    MemberNode* node = FindMemberByCard(members, card);
    if (node == nullptr) {
        console.WriteText(NotAMemberMessage);
        console.EndLine();
    } else if (!MayRent(node->member)) {
        console.WriteText(DebtMessage);
        console.EndLine();
    } else {
        // The card-number line stays in sight above the titles.
        OpenPanelAtCursorRow(console);
        RentFilms(console, films, node->member, titles);
        SetRentedTitles(node->member, titles);
    }
    PauseForKey(console);
}

}  // namespace videoklub
