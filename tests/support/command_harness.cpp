/*
 * Queues the keys, runs the command, and turns a ProgramStop or leftover keys into a test failure
 * that shows the last screen.
 */
#include "support/command_harness.h"

#include "base/stops.h"
#include "support/screen_assertions.h"

namespace videoklub::test {

void CommandHarness::Run(std::string_view keys, const std::function<void(Console&)>& command) {
    terminal.Type(keys);
    try {
        command(console);
    } catch (const ProgramStop& stop) {
        ADD_FAILURE() << "the command ended in a stop (" << DescribeStop(stop)
                      << "): were keys missing from its script? Last screen:\n"
                      << ScreenDump(console.Screen());
        // Going on would report keys left behind by the stop as a second failure.
        return;
    }
    EXPECT_TRUE(terminal.ScriptDone()) << "the command returned before taking every key:\n"
                                       << ScreenDump(console.Screen());
}

}  // namespace videoklub::test
