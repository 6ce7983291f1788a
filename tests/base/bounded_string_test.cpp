/*
 * Checks how BoundedString cuts a text to its capacity when built, and that equality looks at the
 * held length and bytes, whatever the two capacities are.
 */
#include "base/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

namespace videoklub {
namespace {

TEST(BoundedStringTest, AssignmentKeepsTheFirstCharacters) {
    const std::string longText = std::string(30, 'x').append("tail");
    const BoundedString<20> cut(longText);
    EXPECT_EQ(cut.Length(), 20);
    EXPECT_EQ(cut.View(), std::string(20, 'x'));

    const BoundedString<20> empty("");
    EXPECT_TRUE(empty.Empty());

    // KUM fits whole in 40; building the narrow string from it keeps only KU.
    BoundedString<40> wide("KUM");
    const BoundedString<2> narrow(wide);
    EXPECT_EQ(narrow.View(), "KU");
}

TEST(BoundedStringTest, EqualityComparesLengthAndBytesAcrossCapacities) {
    EXPECT_TRUE(BoundedString<40>("MARATONCI") == BoundedString<255>("MARATONCI"));
    EXPECT_FALSE(BoundedString<40>("MARATONCI") == BoundedString<255>("MARATONC"));
    EXPECT_FALSE(BoundedString<40>("maratonci") == BoundedString<40>("MARATONCI"));
    // A text cut by a smaller capacity no longer equals the longer original.
    EXPECT_FALSE(BoundedString<3>("ABCD") == BoundedString<4>("ABCD"));
    // The left side has already been cut to ABC, so both hold the same three bytes.
    EXPECT_TRUE(BoundedString<3>("ABCD") == BoundedString<4>("ABC"));
    EXPECT_TRUE(BoundedString<20>() == BoundedString<255>(""));
}

}  // namespace
}  // namespace videoklub
