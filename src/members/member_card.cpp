#include "members/member_card.h"

#include <string_view>

namespace videoklub {

namespace {

constexpr std::string_view NameLabel = " Prezime i ime clana : ";
constexpr std::string_view CardLabel = " Broj clanske kartice : ";
constexpr std::string_view TitlesHeading = " Clan je iznajmio sledece kasete : ";
constexpr std::string_view DateLabel = " Datum iznajmljivanja : ";
constexpr std::string_view StatusLabel = " Status : ";
constexpr std::string_view NotPaidText = " Nije placeno ";
constexpr std::string_view NoDebtText = " Nema dugovanja. ";

constexpr std::uint8_t TitleColumn = 5;
constexpr char DateSeparator = '/';
constexpr char DateEnd = '.';

}  // namespace

void ShowMember(Console& console, const Member& member) {
    console.WriteText(NameLabel);
    console.WriteText(GetMemberName(member));
    console.EndLine();

    console.WriteText(CardLabel);
    console.WriteInteger(GetCardNumber(member));
    console.EndLine();

    console.WriteText(TitlesHeading);
    console.EndLine();
    RentedTitles titles;
    GetRentedTitles(member, titles);
    for (const RentedTitle& title : titles.slots) {
        if (!title.Empty()) {
            console.MoveCursor(TitleColumn, console.CursorRow());
            console.WriteText(title);
            console.EndLine();
        }
    }
    console.EndLine();

    RentalDate date;
    GetRentalDate(member, date);
    console.WriteText(DateLabel);
    console.WriteInteger(date.day);
    console.WriteChar(DateSeparator);
    console.WriteInteger(date.month);
    console.WriteChar(DateSeparator);
    console.WriteInteger(date.year);
    console.WriteChar(DateEnd);
    console.EndLine();

    // Only N means cassettes out and unpaid; D, a blank and any odd byte read as no debt.
    console.WriteText(StatusLabel);
    console.WriteText(GetMemberStatus(member) == MemberStatus::NotPaid ? NotPaidText : NoDebtText);
    console.EndLine();
}

}  // namespace videoklub
