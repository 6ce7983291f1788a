// The whole program at its menus on the scripted terminal, from the demo club or an empty one:
// the input's bytes steer a simulated operator (menu keys, answers valid and invalid, pauses)
// and now and then go to the program as they are; the club's invariants are checked at every
// menu. The run is bounded in keys, and ends at the end of the input (status 255) or by key 3.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/stops.h"
#include "console/console.h"
#include "fuzz_folder.h"
#include "shell/demo_club.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "support/operator_actions.h"

namespace videoklub::fuzz {
namespace {

// The demo club as its files load, made once.
const Club& DemoClub() {
    static Club* club = [] {
        if (WriteDemoClub(TheFuzzFolder().Path()) != DemoClubResult::Written) {
            Fail("cannot write the demo club");
        }
        auto* loaded = new Club(TheFuzzFolder().Path());
        StartUp(*loaded);
        return loaded;
    }();
    return *club;
}

void CopyMembers(const MemberList& from, MemberList& into) {
    // Pushed tail first, so the copy keeps the order.
    std::vector<const Member*> members;
    for (const MemberNode* node = from.head; node != nullptr; node = node->next) {
        members.push_back(&node->member);
    }
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        OwnedMemberNode node = NewMemberNode();
        node->member = **it;
        PushMember(into, std::move(node));
    }
}

constexpr int MostKeys = 2000;
constexpr int MostCommands = 40;

}  // namespace
}  // namespace videoklub::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace videoklub;
    using namespace videoklub::fuzz;
    if (size == 0) {
        return 0;
    }
    const Club& demo = DemoClub();
    FilmTable films{};
    MemberList members;
    // The first byte chooses the club: even the demo club, odd an empty one.
    if (data[0] % 2 == 0) {
        films = demo.films;
        CopyMembers(demo.members, members);
    }
    test::ByteChoices choices(std::span(data + 1, size - 1));
    test::OperatorTerminal terminal(
        choices, films, members,
        {.commands = MostCommands, .mostKeys = MostKeys, .rawKeys = true, .endTheWork = false});
    Console console(terminal);
    try {
        MainMenu(console, films, members);
    } catch (const ProgramStop& stop) {
        if (stop.status != BreakStopStatus) {
            Fail("the program stopped with " + std::to_string(stop.status) + ": " + stop.report);
        }
    }
    if (!terminal.Faults().empty()) {
        Fail(terminal.Faults().front());
    }
    return 0;
}
