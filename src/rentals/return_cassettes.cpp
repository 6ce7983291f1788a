#include <cstdint>
#include <string_view>

#include "console/screens.h"
#include "members/member_card.h"
#include "rentals/film_search.h"
#include "rentals/rental_commands.h"
#include "rentals/rental_dialogue.h"
#include "rentals/rental_screen.h"

namespace videoklub {

namespace {

constexpr std::string_view FrameTitle = " RAZDUZIVANJE CLANOVA ";
constexpr std::string_view CardQuestion =
    " Unesite broj clanske kartice clana koji vraca kasete : ";
constexpr std::string_view NoSuchCardMessage = " Clan sa tim brojem clanske kartice ne postoji !";
constexpr std::string_view NoDebtMessage = " Nemate dugovanja ! ";

// Every title of the member is taken back, each film it names going on the shelf whatever its
// status was. All ten slots are looked at: a title standing behind an empty slot (changing a
// member can leave one) would otherwise keep its film rented out with no member holding it
// once the member is cleared. A title that names no film (its film changed or deleted since)
// is emptied all the same: the cassette is back, and the member is cleared of it.
void TakeBackEveryTitle(FilmTable& films, RentedTitles& titles) {
    for (RentedTitle& title : titles.slots) {
        if (title.Empty()) {
            continue;
        }
        if (Film* film = FindFilmByTitle(films, title)) {
            SetFilmStatus(*film, FilmStatus::OnShelf);
        }
        title = RentedTitle();
    }
}

void ShowCard(Console& console, const Member& member) {
    console.ClearWindow();
    console.MoveCursor(QuestionColumn, QuestionRow);
    ShowMember(console, member);
}

}  // namespace

void ReturnCassettes(Console& console, FilmTable& films, MemberList& members) {
    DrawCommandFrame(console, FrameTitle);
    console.MoveCursor(QuestionColumn, QuestionRow);
    console.WriteText(CardQuestion);
    const std::int16_t card = AskCardNumberAboveZero(console);

    MemberNode* node = FindMemberByCard(members, card);
    if (node == nullptr) {
        console.WriteText(NoSuchCardMessage);
        console.EndLine();
        PauseForKey(console);
        return;
    }
    Member& member = node->member;
    RentedTitles titles;
    GetRentedTitles(member, titles);
    ShowCard(console, member);
    PauseForKey(console);

    if (GetMemberStatus(member) != MemberStatus::NotPaid) {
        console.WriteText(NoDebtMessage);
        console.EndLine();
        PauseForKey(console);
        return;
    }
    TakeBackEveryTitle(films, titles);
    SetRentedTitles(member, titles);
    SetRentalDate(member, RentalDate{});
    SetMemberStatus(member, MemberStatus::NoDebt);
    ShowCard(console, member);
    PauseForKey(console);
}

}  // namespace videoklub
