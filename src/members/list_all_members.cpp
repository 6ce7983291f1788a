#include <string_view>

#include "members/member_command_frame.h"
#include "members/member_commands.h"

namespace videoklub {

namespace {

constexpr std::string_view Title = " PREGLED PODATAKA SVIH CLANOVA ";

}  // namespace

void ListAllMembers(Console& console, MemberList& list) {
    DrawMemberCommandFrame(console, Title);
    // The key that ends the last card's pause is the last one this command takes.
    ShowAllMembers(console, list);
}

}  // namespace videoklub
