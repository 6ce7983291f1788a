#include <string_view>

#include "console/screens.h"
#include "members/member_commands.h"

namespace videoklub {

namespace {

constexpr std::string_view Title = " PREGLED PODATAKA SVIH CLANOVA ";

}  // namespace

void ListAllMembers(Console& console, MemberList& list) {
    DrawCommandFrame(console, Title);
    // The key that ends the last card's pause is the last one this command takes.
    ShowAllMembers(console, list);
}

}  // namespace videoklub
