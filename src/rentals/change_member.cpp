#include <cstdint>
#include <string_view>

#include "console/screens.h"
#include "members/member_card.h"
#include "rentals/film_search.h"
#include "rentals/rental_commands.h"
#include "rentals/rental_dialogue.h"
#include "rentals/rental_screen.h"
#include "rentals/stamp_today.h"

namespace videoklub {

namespace {

constexpr std::string_view FrameTitle = " PROMENA PODATAKA O CLANOVIMA ";
constexpr std::string_view CountStart = " U evidenciji kluba ukupno ima ";
constexpr std::string_view CountEnd = " clanova !";
constexpr std::string_view NoMembersMessage = " Nazalost nema clanova u evidenciji !";
constexpr std::string_view PositionQuestion = " Unesite poziciju clana koga zelite da promenite : ";
constexpr std::string_view NameQuestion = " Unesite novo prezime i ime : ";
constexpr std::string_view FilmsQuestion = " Unesite nove filmove :";
constexpr std::string_view AlreadyRentedMessage = " Trazeni film je izdat !";

// The message for a title that names no film stays this long on the screen.
constexpr std::uint16_t NoSuchFilmWaitMs = 50000;

// An answer that converts whole to a position of the list, 1 to the member count.
std::int16_t AskPosition(Console& console, std::int16_t count) {
    return AskInPlace(
               console, [&] { return ParseInteger(console.ReadLine<AnswerCapacity>().View()); },
               [&](const ParsedInteger& position) {
                   return position.errorPosition == 0 && position.value > 0 &&
                          position.value <= count;
               })
        .value;
}

// Position 1 is the head of the list.
Member& MemberAt(MemberList& members, std::int16_t position) {
    return MemberAtPosition(members, static_cast<std::uint32_t>(position))->member;
}

// Every film one of the titles names goes back on the shelf and its title is emptied; a title
// that names no film stays where it is. An empty title names the first empty film slot, if
// the catalogue has one, which is set on the shelf too: an empty slot's status means nothing.
void PutFilmsBack(FilmTable& films, RentedTitles& titles) {
    for (RentedTitle& title : titles.slots) {
        if (Film* film = FindFilmByTitle(films, title)) {
            SetFilmStatus(*film, FilmStatus::OnShelf);
            title = RentedTitle();
        }
    }
}

// A name no member bears yet as it is typed, case ignored, the member's own present name
// included; kept as the member keeps it, its first 20 characters less a letter written as two
// that the cut would split.
MemberName AskNewName(Console& console, MemberList& members) {
    return AskInPlace(
               console, [&] { return console.ReadTypedLine<AnswerCapacity>(); },
               [&](const TypedLine& name) {
                   return FindMemberByName(members, MemberText(name.View())) == nullptr;
               })
        .Kept<MemberNameCapacity>();
}

// The new-film loop: films named one after another until the answer N; each film rented is
// changed at once and its title written into `titles` from slot 1 on.
void RentNewFilms(Console& console, FilmTable& films, Member& member, RentedTitles& titles) {
    int nextTitle = 1;
    for (;;) {
        console.ClearWindow();
        console.WriteText(FilmsQuestion);
        const RentedTitle title = ReadTitleLine(console);
        Film* film = FindFilmToRent(films, title);
        if (film == nullptr) {
            ReportNoSuchFilm(console);
            console.DelayMs(NoSuchFilmWaitMs);
            // With no film in the catalogue no title could ever lead out through the question
            // below; the run ends as if the operator had answered N.
            if (CountFilms(films) == 0) {
                return;
            }
            continue;
        }
        if (GetFilmStatus(*film) != FilmStatus::OnShelf) {
            console.WriteText(AlreadyRentedMessage);
            console.EndLine();
        } else if (nextTitle > RentedTitleSlotCount) {
            // A member holds ten titles, and the return finds the films only through them: an
            // eleventh film stays on the shelf, and the run ends with the ten recorded. The card
            // that follows clears the screen, so the message waits for a key to be read.
            ReportTitlesFull(console);
            PauseForKey(console);
            return;
        } else {
            RentalDate today;
            StampToday(console, today);
            SetRentalDate(member, today);
            titles.Slot(nextTitle) = GetFilmTitle(*film);
            SetFilmStatus(*film, FilmStatus::RentedOut);
            ++nextTitle;
            SetMemberStatus(member, MemberStatus::NotPaid);
        }
        if (!WantsAnotherCassette(console)) {
            return;
        }
    }
}

}  // namespace

void ChangeMember(Console& console, FilmTable& films, MemberList& members) {
    DrawCommandFrame(console, FrameTitle);
    console.MoveCursor(QuestionColumn, QuestionRow);
    const std::int16_t count = CountMembers(members);
    console.WriteText(CountStart);
    console.WriteInteger(count);
    console.WriteText(CountEnd);
    console.EndLine();
    if (count == 0) {
        console.WriteText(NoMembersMessage);
        console.EndLine();
        PauseForKey(console);
        return;
    }

    console.WriteText(PositionQuestion);
    Member& member = MemberAt(members, AskPosition(console, count));
    console.ClearWindow();
    console.MoveCursor(QuestionColumn, QuestionRow);
    ShowMember(console, member);
    PauseForKey(console);

    // The member's films are back on the shelf before anything else is asked.
    RentedTitles titles;
    GetRentedTitles(member, titles);
    PutFilmsBack(films, titles);

    console.ClearWindow();
    console.MoveCursor(QuestionColumn, QuestionRow);
    console.WriteText(NameQuestion);
    SetMemberName(member, AskNewName(console, members));

    // The frame's title and the name line stay in sight above the films.
    OpenPanelAtCursorRow(console);
    RentNewFilms(console, films, member, titles);
    SetRentedTitles(member, titles);

    OpenWholeInterior(console);
    ShowMember(console, member);
    PauseForKey(console);
}

}  // namespace videoklub
