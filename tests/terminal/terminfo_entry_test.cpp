/*
 * Checks ReadTerminfoEntry against the terminfo database of the machine the tests run on. The
 * first test compares one entry, capability by capability, with the one the renderer tests draw
 * with, then reads a second type to show that nothing carries over between readings; it skips
 * where the database lacks the first type. The other test asks for types without an entry and
 * expects an empty optional.
 */
#include "terminal/terminfo_entry.h"

#include <gtest/gtest.h>

#include "support/terminfo_entries.h"

namespace videoklub {
namespace {

// The entry read from the system's terminfo database is the one the other tests use.
TEST(TerminfoEntryTest, ReadsTheEntryTheDatabaseHolds) {
    const std::optional<TerminfoEntry> read = ReadTerminfoEntry("xterm-256color");
    if (!read) {
        GTEST_SKIP() << "the terminfo database has no xterm-256color";
    }
    const TerminfoEntry expected = test::XtermEntry();
    EXPECT_EQ(read->backColorErase, expected.backColorErase);
    // The pairs point into both entries, so neither may go away before the loop ends. A failure
    // prints the two strings but not which capability they belong to.
    const std::pair<const std::string*, const std::string*> strings[] = {
        {&read->carriageReturn, &expected.carriageReturn},
        {&read->cursorDown, &expected.cursorDown},
        {&read->cursorLeft, &expected.cursorLeft},
        {&read->parmRightCursor, &expected.parmRightCursor},
        {&read->parmLeftCursor, &expected.parmLeftCursor},
        {&read->parmUpCursor, &expected.parmUpCursor},
        {&read->parmDownCursor, &expected.parmDownCursor},
        {&read->columnAddress, &expected.columnAddress},
        {&read->rowAddress, &expected.rowAddress},
        {&read->clrEol, &expected.clrEol},
        {&read->clrEos, &expected.clrEos},
        {&read->eraseChars, &expected.eraseChars},
        {&read->repeatChar, &expected.repeatChar},
        {&read->changeScrollRegion, &expected.changeScrollRegion},
        {&read->parmIndex, &expected.parmIndex},
        {&read->parmRindex, &expected.parmRindex},
        {&read->parmInsertLine, &expected.parmInsertLine},
        {&read->parmDeleteLine, &expected.parmDeleteLine},
        {&read->scrollForward, &expected.scrollForward},
        {&read->scrollReverse, &expected.scrollReverse},
    };
    for (const auto& [got, wanted] : strings) {
        EXPECT_EQ(*got, *wanted);
    }
    // Read twice: nothing is left behind that changes the second reading.
    const std::optional<TerminfoEntry> again = ReadTerminfoEntry("screen-256color");
    // Stops here when there is no entry, before the optional is dereferenced. This type has
    // neither background colour erase nor repeat, so values kept from the xterm reading would
    // show.
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->backColorErase);
    EXPECT_TRUE(again->repeatChar.empty());
}

TEST(TerminfoEntryTest, NoEntryForAnEmptyOrUnknownType) {
    EXPECT_FALSE(ReadTerminfoEntry(""));
    EXPECT_FALSE(ReadTerminfoEntry("no-such-terminal-type"));
}

}  // namespace
}  // namespace videoklub
