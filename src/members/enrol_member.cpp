/*
 * Takes a new member from the keyboard to the head of the list. The name is asked and checked
 * first, so a duplicate ends the command before a node is taken. The node is then filled while it
 * still stands outside the list, and is pushed only when name, card number and status are all set.
 */
#include <cstdint>
#include <string_view>
#include <utility>

#include "console/screens.h"
#include "members/member_card.h"
#include "members/member_commands.h"

namespace videoklub {

namespace {

constexpr std::string_view Title = " UNOS NOVOG CLANA ";
constexpr std::string_view NameQuestion = " Unesite prezime i ime novog clana : ";
constexpr std::string_view RefusalStart = " Clan ";
constexpr std::string_view RefusalEnd = " vec postoji u evidenciji !";
constexpr std::string_view CardQuestion = " Unesite broj clanske kartice novog clana : ";
constexpr std::string_view GreetingStart = " ";
constexpr std::string_view GreetingEnd = " je postao-la novi clan kluba !";

constexpr std::uint8_t QuestionColumn = 1;
constexpr std::uint8_t NameQuestionRow = 3;
constexpr std::uint8_t CardColumn = 1;
constexpr std::uint8_t CardRow = 4;

// The text typed for the card number; what goes beyond it is dropped before it is converted.
constexpr std::size_t CardAnswerCapacity = 20;

// Asks until the answer converts whole, is above 0 and no member carries it yet.
std::int16_t AskFreeCardNumber(Console& console, MemberList& list) {
    // The check below stores each converted answer here, which is how the number gets out of a
    // lambda that itself returns only yes or no.
    std::int16_t cardNumber = 0;
    AskInPlace(
        console, [&] { return console.ReadLine<CardAnswerCapacity>(); },
        [&](const BoundedString<CardAnswerCapacity>& answer) {
            const ParsedInteger parsed = ParseInteger(answer.View());
            cardNumber = parsed.value;
            // The tests run from left to right, so the list is searched only for a whole, positive
            // number: 0 converts but stops at the second test.
            return parsed.errorPosition == 0 && cardNumber > 0 &&
                   FindMemberByCard(list, cardNumber) == nullptr;
        });
    return cardNumber;
}

}  // namespace

void EnrolMember(Console& console, MemberList& list) {
    DrawCommandFrame(console, Title);
    console.MoveCursor(QuestionColumn, NameQuestionRow);
    console.WriteText(NameQuestion);
    const MemberName name = console.ReadLine<MemberNameCapacity>();

    if (FindMemberByName(list, name) != nullptr) {
        // The name as typed, not as the member already there has it.
        console.WriteText(RefusalStart);
        console.WriteText(name);
        console.WriteText(RefusalEnd);
        console.EndLine();
        PauseForKey(console);
        return;
    }

    OwnedMemberNode node = NewMemberNode();
    SetMemberName(node->member, name);

    console.WriteText(CardQuestion);
    // The new node is not in the list yet, so the search for a taken number cannot meet it.
    SetCardNumber(node->member, AskFreeCardNumber(console, list));
    SetMemberStatus(node->member, MemberStatus::NoDebt);

    console.ClearWindow();
    // The move leaves `node` empty, so the card below is shown through list.head, which is now the
    // new member.
    PushMember(list, std::move(node));

    console.MoveCursor(CardColumn, CardRow);
    ShowMember(console, list.head->member);
    console.EndLine();
    console.WriteText(GreetingStart);
    console.WriteText(name);
    console.WriteText(GreetingEnd);
    console.EndLine();
    PauseForKey(console);
}

}  // namespace videoklub
