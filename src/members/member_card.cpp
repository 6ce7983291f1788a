/*
 * Prints one member as labelled lines, from the name down to the debt status, reading each field
 * through its get function. It writes downward from wherever the cursor stands and neither clears
 * the window nor pauses, which is left to the caller.
 */
#include "members/member_card.h"

#include <string_view>

namespace videoklub {

namespace {

constexpr std::uint8_t TitleColumn = 5;
constexpr char DateSeparator = '/';
constexpr char DateEnd = '.';

}  // namespace

void ShowMember(Console& console, const Member& member) {
    console.WriteText(MemberNameLabel);
    console.WriteText(GetMemberName(member));
    console.EndLine();

    console.WriteText(MemberCardLabel);
    console.WriteInteger(GetCardNumber(member));
    console.EndLine();

    console.WriteText(MemberTitlesHeading);
    console.EndLine();
    RentedTitles titles;
    GetRentedTitles(member, titles);
    for (const RentedTitle& title : titles.slots) {
        if (!title.Empty()) {
            // Only the column is fixed, the row being the one already reached, so unused slots
            // leave no gap: with slots 1 and 3 in use, the second title directly follows the
            // first.
            console.MoveCursor(TitleColumn, console.CursorRow());
            console.WriteText(title);
            console.EndLine();
        }
    }
    console.EndLine();

    RentalDate date;
    GetRentalDate(member, date);
    console.WriteText(MemberDateLabel);
    console.WriteInteger(date.day);
    console.WriteChar(DateSeparator);
    console.WriteInteger(date.month);
    console.WriteChar(DateSeparator);
    console.WriteInteger(date.year);
    console.WriteChar(DateEnd);
    console.EndLine();

    // Only N means cassettes out and unpaid; D, a blank and any odd byte read as no debt.
    console.WriteText(MemberStatusLabel);
    console.WriteText(GetMemberStatus(member) == MemberStatus::NotPaid ? MemberNotPaidText
                                                                       : MemberNoDebtText);
    console.EndLine();
}

}  // namespace videoklub
