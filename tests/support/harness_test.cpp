// The test harness itself: a wrong key script or a timeline that misses a screen would make
// every command test built on them wrong.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/screens.h"
#include "support/command_harness.h"
#include "support/expect_stop.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::Keys;

// Expected bytes that hold zeros are built with an explicit length, because a plain literal would
// end at the first zero. The count covers both bytes of each such key: four function keys make 8.
TEST(HarnessTest, KeyScriptsGiveTheKeyboardsBytes) {
    struct Case {
        const char* script;
        std::string bytes;
    };
    const Case cases[] = {
        {"ab1", "ab1"},
        {"<enter><esc><bs><tab>", "\r\x1b\b\t"},
        {"<ctrl-a><ctrl-c><ctrl-z>", "\x01\x03\x1a"},
        {"<f1><f10><f11><f12>", std::string("\0;\0D\0\x85\0\x86", 8)},
        {"<up><down><left><right>", std::string("\0H\0P\0K\0M", 8)},
        {"<home><end><pgup><pgdn><ins><del>", std::string("\0G\0O\0I\0Q\0R\0S", 12)},
        {"<lt>x<x82><x00>", std::string("<x\x82\0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Keys(c.script), c.bytes);
    }
    // 13 is neither a named key nor within the computed range of 1 to 10; the second script lacks
    // its closing bracket.
    EXPECT_THROW(Keys("<f13>"), std::invalid_argument);
    EXPECT_THROW(Keys("<enter"), std::invalid_argument);
}

TEST(HarnessTest, TheTimelineKeepsTheScreenAtEveryKeyWaitAndEveryDelay) {
    test::CommandHarness h;
    h.Run(Keys("x<enter>"), [](Console& console) {
        console.WriteText("A");
        console.ReadKey();
        console.WriteText("B");
        console.DelayMs(500);
        console.WriteText("C");
        console.ReadKey();
    });
    // Two key waits and one delay make three entries. This must be an ASSERT, since the lines
    // below index them.
    ASSERT_EQ(h.terminal.timeline.size(), 3u);
    EXPECT_FALSE(h.terminal.timeline[0].delay);
    EXPECT_TRUE(test::RowIs(h.terminal.timeline[0].screen, 1, "A"));
    EXPECT_TRUE(h.terminal.timeline[1].delay);
    EXPECT_EQ(h.terminal.timeline[1].delayMs, 500);
    // The entry still shows AB although C was written later, so each entry has to keep its own
    // copy of the screen.
    EXPECT_TRUE(test::RowIs(h.terminal.timeline[1].screen, 1, "AB"));
    EXPECT_TRUE(test::ShowsAt(h.terminal.timeline[2].screen, 1, 1, "ABC"));
    // The helper must also be able to say no; otherwise the checks above would prove nothing.
    EXPECT_FALSE(test::ShowsAt(h.Screen(), 1, 1, "ABD"));
}

TEST(HarnessTest, AnInteriorRowIsItsTextBetweenTheFramesSides) {
    test::ScriptedTerminal terminal;
    Console console(terminal);
    DrawCommandFrame(console, " PROBA ");
    console.MoveCursor(1, 3);
    console.WriteText(" Tekst");
    // Text written at cursor row 3 inside the frame is expected on screen row 4, which leaves
    // screen row 3 empty.
    EXPECT_TRUE(test::InteriorRowsAre(console.Screen(), 3, {"", " Tekst"}));
    EXPECT_FALSE(test::InteriorRowIs(console.Screen(), 4, " Tekst."));
    EXPECT_FALSE(test::InteriorRowIs(console.Screen(), 1, ""));  // the top line is no interior
}

TEST(HarnessTest, ACtrlCInAScriptIsTheBreak) {
    test::ScriptedTerminal terminal;
    Console console(terminal);
    terminal.Type(Keys("a<ctrl-c>b"));
    EXPECT_EQ(console.ReadKey(), 'a');
    // The a before it arrives as an ordinary key; the second read ends in the stop, so b is never
    // read.
    test::ExpectStop(255, "", [&] { console.ReadKey(); });
    EXPECT_TRUE(test::ShowsAt(console.Screen(), 1, 1, "^C"));
    // A body that simply returns must not pass for a stop.
    EXPECT_FALSE(test::EndsInStop(2, "", [] {}));
}

}  // namespace
}  // namespace videoklub
