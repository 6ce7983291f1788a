/*
 * Asks for a membership-card number until a positive one is typed, looks the member up in the
 * list, and shows either the card on a cleared window or a line saying that no such member exists.
 * Both forms of the answer are kept: the number drives the search, the typed text goes into the
 * message.
 */
#include <cstdint>
#include <string_view>

#include "console/screens.h"
#include "members/member_card.h"
#include "members/member_commands.h"

namespace videoklub {

namespace {

constexpr std::string_view Title = " PODACI O CLANU ... ";
constexpr std::string_view CardQuestion =
    " Unesite broj clanske kartice clana cije podatke zelite da vidite : ";
constexpr std::string_view NotFoundStart = " Clan sa brojem clanske kartice ";
constexpr std::string_view NotFoundEnd = " ne postoji !";

constexpr std::uint8_t QuestionColumn = 1;
constexpr std::uint8_t QuestionRow = 3;
constexpr std::uint8_t CardColumn = 1;
constexpr std::uint8_t CardRow = 4;

using CardAnswer = BoundedString<AnswerCapacity>;

}  // namespace

void ShowMemberByCard(Console& console, MemberList& list) {
    DrawCommandFrame(console, Title);
    console.MoveCursor(QuestionColumn, QuestionRow);
    console.WriteText(CardQuestion);

    // A text that does not convert gives 0 and is asked again like 0 and negative numbers.
    std::int16_t cardNumber = 0;
    const CardAnswer answer = AskInPlace(
        console, [&] { return console.ReadLine<AnswerCapacity>(); },
        [&](const CardAnswer& typed) {
            // The number leaves through the captured cardNumber, since AskInPlace hands back the
            // text; each retry overwrites it, so it ends as the number of the accepted answer.
            cardNumber = ParseInteger(typed.View()).value;
            return cardNumber > 0;
        });

    if (const MemberNode* found = FindMemberByCard(list, cardNumber); found != nullptr) {
        console.ClearWindow();
        console.MoveCursor(CardColumn, CardRow);
        ShowMember(console, found->member);
    } else {
        // The answer exactly as typed, leading blanks and zeros included.
        console.WriteText(NotFoundStart);
        console.WriteText(answer);
        console.WriteText(NotFoundEnd);
        console.EndLine();
    }
    PauseForKey(console);
}

}  // namespace videoklub
