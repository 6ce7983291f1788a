/*
 * Checks the buffer in which one frame's output is put together: the bytes each Put call adds, the
 * prefix placed in front when the frame is read, and the limit on its size. Writing past that
 * limit must stop a debug build.
 */
#include "terminal/frame_bytes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace videoklub {
namespace {

TEST(FrameBytesTest, SequencesAreWrittenWithTheFirstOnePutInFront) {
    // The second argument reserves room for the prefix that Bytes(HideCursor) puts in front.
    FrameBytes frame(64, HideCursor.size());
    EXPECT_TRUE(frame.Empty());
    frame.PutCursorPosition(40, 12);
    frame.PutCursorPosition(1, 1);
    frame.PutCursorPosition(5, 1);
    // A count of 1 is the default and is left out: ESC[C.
    frame.PutNumbered(1, CursorForward);
    frame.PutNumbered(12, CursorForward);
    frame.PutNumbered(3, 25, ScrollRegion);
    frame.Put(GlyphsOf(Charset::Utf8)[0xCD]);
    frame.Put('x');
    EXPECT_FALSE(frame.Empty());
    EXPECT_EQ(frame.Bytes(), "\x1b[12;40H\x1b[H\x1b[1;5H\x1b[C\x1b[12C\x1b[3;25r\xe2\x95\x90x");
    EXPECT_EQ(frame.Bytes(HideCursor),
              "\x1b[?25l\x1b[12;40H\x1b[H\x1b[1;5H\x1b[C\x1b[12C\x1b[3;25r\xe2\x95\x90x");
    frame.Clear();
    EXPECT_TRUE(frame.Empty());
    EXPECT_EQ(frame.Bytes(), "");
}

TEST(FrameBytesTest, AFrameFillsTheBufferToTheLastByte) {
    FrameBytes frame(8, 0);
    // This sequence is exactly eight bytes long.
    frame.Put("\x1b[12;40H");
    EXPECT_EQ(frame.Bytes(), "\x1b[12;40H");
}

// A frame longer than the buffer stops the program in the debug build (the sanitizer build is
// one), before a byte lands beyond the buffer.
TEST(FrameBytesTest, WritingBeyondTheBufferIsCaughtInTheDebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check stands only in the debug build";
#else
    EXPECT_DEATH(
        {
            FrameBytes frame(8, 0);
            frame.Put("\x1b[12;40H");
            frame.Put('x');
        },
        "frame buffer overrun");
    // Six bytes are in, and ESC[25C needs five more.
    EXPECT_DEATH(
        {
            FrameBytes frame(8, 0);
            frame.Put("\x1b[12;4");
            frame.PutNumbered(25, CursorForward);
        },
        "frame buffer overrun");
    // Seven bytes are in: the letter would fit, but copying four bytes would reach eleven.
    EXPECT_DEATH(
        {
            FrameBytes frame(8, 0);
            frame.Put("\x1b[12;40");
            frame.Put(GlyphsOf(Charset::Ascii)['x']);  // four bytes copied, one counted
        },
        "frame buffer overrun");
#endif
}

}  // namespace
}  // namespace videoklub
