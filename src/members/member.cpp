/*
 * Stores and returns a member's fields by plain assignment, without checking card number, date or
 * status, so callers test values beforehand. Titles and date are copied into the caller's object;
 * changing that copy reaches the member only through the matching set call.
 */
#include "members/member.h"

namespace videoklub {

void InitMember(Member& member) {
    // The defaults written in the struct do the reset.
    member = Member{};
}

void SetMemberName(Member& member, const MemberText& text) {
    member.name = text.View();
}

MemberName GetMemberName(const Member& member) {
    return member.name;
}

void SetCardNumber(Member& member, std::int16_t cardNumber) {
    member.cardNumber = cardNumber;
}

std::int16_t GetCardNumber(const Member& member) {
    return member.cardNumber;
}

void SetRentedTitles(Member& member, const RentedTitles& titles) {
    member.titles = titles;
}

void GetRentedTitles(const Member& member, RentedTitles& titles) {
    titles = member.titles;
}

void SetRentalDate(Member& member, const RentalDate& date) {
    member.date = date;
}

void GetRentalDate(const Member& member, RentalDate& date) {
    date = member.date;
}

void SetMemberStatus(Member& member, char status) {
    member.status = status;
}

char GetMemberStatus(const Member& member) {
    return member.status;
}

}  // namespace videoklub
