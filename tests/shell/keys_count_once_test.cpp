// Every key the operator presses counts once, where the screens expect it, through the real
// key decoder: a character the program has no form for, and a sequence of a key it does not
// know, are one key each. A menu ignores them in silence, a pause ends with them, an answer
// goes on without them (the bell rings for a character).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stops.h"
#include "shell/menus.h"
#include "support/decoded_keys.h"
#include "support/scripted_terminal.h"

namespace videoklub {
namespace {

using test::DecodedKeys;

struct OddKey {
    const char* name;
    std::string bytes;  // as a UTF-8 terminal sends it
    bool character;     // a character refused, not a sequence
};

const std::vector<OddKey>& OddKeys() {
    static const std::vector<OddKey> keys = {
        {"a CJK character", "\xe4\xb8\xad", true},
        {"an emoji", "\xf0\x9f\x98\x80", true},
        {"the euro sign", "\xe2\x82\xac", true},
        {"a byte of no UTF-8 form", "\xff", true},
        {"SS3 K", "\x1bOK", false},
        {"Shift-X as CSI 1;2 X", "\x1b[1;2X", false},
    };
    return keys;
}

struct Outcome {
    bool returned = false;  // the main menu came back at key 3, every key taken
    int bells = 0;
    std::size_t keyWaits = 0;
    std::string firstMemberName;
};

// Runs the main menu on the keys of the text, in which "%" stands for the odd key.
Outcome RunMainMenu(const std::string& text, const OddKey& odd) {
    std::string bytes = text;
    bytes.replace(bytes.find('%'), 1, odd.bytes);
    test::ScriptedTerminal terminal;
    terminal.TypeKeys(DecodedKeys(bytes));
    Console console(terminal);
    FilmTable films{};
    MemberList members;
    Outcome outcome;
    try {
        MainMenu(console, films, members);
        outcome.returned = terminal.ScriptDone();
    } catch (const ProgramStop&) {
        // The keys ran out before key 3: one of them was not taken as one key.
    }
    outcome.bells = terminal.bells;
    outcome.keyWaits = terminal.timeline.size();
    if (members.head != nullptr) {
        outcome.firstMemberName = GetMemberName(members.head->member).Text();
    }
    return outcome;
}

TEST(KeysCountOnceTest, AtAMenuTheOddKeyIsIgnoredInSilence) {
    for (const OddKey& odd : OddKeys()) {
        SCOPED_TRACE(odd.name);
        const Outcome outcome = RunMainMenu("%3", odd);
        EXPECT_TRUE(outcome.returned);
        EXPECT_EQ(outcome.bells, 0);
        // The menu waited for the odd key and for 3, no more.
        EXPECT_EQ(outcome.keyWaits, 2u);
    }
}

TEST(KeysCountOnceTest, AtAPauseTheOddKeyEndsThePause) {
    for (const OddKey& odd : OddKeys()) {
        SCOPED_TRACE(odd.name);
        // The listing of all films in an empty catalogue ends with a pause; had the odd key
        // not ended it, 7 would, and 3 would start a film command that waits in vain.
        const Outcome outcome = RunMainMenu("15%73", odd);
        EXPECT_TRUE(outcome.returned);
        EXPECT_EQ(outcome.bells, 0);
    }
}

TEST(KeysCountOnceTest, InAnAnswerTheOddKeyIsNotTakenAndACharacterRingsTheBell) {
    for (const OddKey& odd : OddKeys()) {
        SCOPED_TRACE(odd.name);
        const Outcome outcome = RunMainMenu("21Ana% Anic\r5\rx83", odd);
        EXPECT_TRUE(outcome.returned);
        EXPECT_EQ(outcome.firstMemberName, "Ana Anic");
        EXPECT_EQ(outcome.bells, odd.character ? 1 : 0);
    }
}

}  // namespace
}  // namespace videoklub
