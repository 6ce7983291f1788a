/*
 * Checks the escape sequences that take a terminal from one PC text attribute to another, with
 * sixteen colours or with eight plus bold. AppendColourChange gets the old attribute, or nullopt
 * when it is unknown, and appends what the new one needs. The tests compare exact bytes for a
 * start from unknown colours and for chosen changes; the last one feeds each pair of attributes to
 * an emulated terminal and judges the cells it draws.
 */
#include "terminal/colour_map.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen_image.h"
#include "support/ansi_screen.h"

namespace videoklub {
namespace {

// ANSI colour numbers of the PC colours 0-7: blue and red trade places, and so do their
// mixes cyan (PC 3) and brown (PC 6); black, green, magenta and grey keep their numbers.
constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t Attribute(int foreground, int background, bool blink = false) {
    return MakeAttribute(static_cast<std::uint8_t>(foreground),
                         static_cast<std::uint8_t>(background), blink);
}

TEST(ColourMapTest, PcColoursTradeTheirBlueAndRedBits) {
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(colour);
        // The remainder drops the brightness bit: colour 9 (light blue) must give 4, just as 1
        // does. Brightness is sent separately, by the 90s or by bold.
        EXPECT_EQ(AnsiColourOf(static_cast<std::uint8_t>(colour)), AnsiOfPc[colour % 8]);
    }
}

// From unknown colours: a reset, then every part of the attribute.
TEST(ColourMapTest, EveryForegroundOnEveryBackgroundFromUnknownColours) {
    for (const ColourDepth depth : {ColourDepth::Sixteen, ColourDepth::EightWithBold}) {
        for (int foreground = 0; foreground < 16; ++foreground) {
            for (int background = 0; background < 8; ++background) {
                for (const bool blink : {false, true}) {
                    const bool bright = foreground >= 8;
                    // The 0 also ends bold and blink left from before, so the rest names just what
                    // must be on; no 22 or 25 is expected here.
                    std::string expected = "\x1b[0;";
                    // Blinking yellow on blue (14, 1, true) gives 90 + 3 and 40 + 4, so
                    // ESC[0;93;44;5m; with eight colours it is ESC[0;1;33;44;5m.
                    if (depth == ColourDepth::Sixteen) {
                        expected += std::to_string((bright ? 90 : 30) + AnsiOfPc[foreground % 8]);
                    } else {
                        expected += bright ? "1;" : "";
                        expected += std::to_string(30 + AnsiOfPc[foreground % 8]);
                    }
                    expected += ";" + std::to_string(40 + AnsiOfPc[background]);
                    expected += blink ? ";5m" : "m";
                    SCOPED_TRACE(::testing::Message()
                                 << "fg " << foreground << " bg " << background << " blink "
                                 << blink << " sixteen " << (depth == ColourDepth::Sixteen));
                    std::string out;
                    AppendColourChange(out, std::nullopt, Attribute(foreground, background, blink),
                                       depth);
                    EXPECT_EQ(out, expected);
                }
            }
        }
    }
}

// From known colours only what differs is sent; leaving a bright foreground always says 22.
TEST(ColourMapTest, ChangesSendOnlyWhatDiffers) {
    struct Case {
        const char* name;
        std::uint8_t from, to;
        const char* sixteen;
        const char* eight;
    };
    // Bold outlasts a change of colour number, so the two depths differ. Light blue to light red
    // is 31 alone with eight colours, as bold stays on, but 91 with sixteen. Bright white to white
    // is 22 alone with eight, since the number stays 7, while sixteen must also go from 97 to 37.
    const Case cases[] = {
        {"same attribute", Attribute(15, 1), Attribute(15, 1), "", ""},
        {"white to yellow", Attribute(7, 1), Attribute(14, 1), "\x1b[93m", "\x1b[1;33m"},
        {"yellow to white", Attribute(14, 1), Attribute(7, 1), "\x1b[22;37m", "\x1b[22;37m"},
        {"bright white to white", Attribute(15, 1), Attribute(7, 1), "\x1b[22;37m", "\x1b[22m"},
        {"white to bright white", Attribute(7, 1), Attribute(15, 1), "\x1b[97m", "\x1b[1m"},
        {"light blue to light red", Attribute(9, 1), Attribute(12, 1), "\x1b[91m", "\x1b[31m"},
        {"blue to red", Attribute(1, 0), Attribute(4, 0), "\x1b[31m", "\x1b[31m"},
        {"background only", Attribute(7, 1), Attribute(7, 4), "\x1b[41m", "\x1b[41m"},
        {"cyan background to brown", Attribute(0, 3), Attribute(0, 6), "\x1b[43m", "\x1b[43m"},
        {"blink on", Attribute(7, 1), Attribute(7, 1, true), "\x1b[5m", "\x1b[5m"},
        {"blink off", Attribute(7, 1, true), Attribute(7, 1), "\x1b[25m", "\x1b[25m"},
        {"everything", Attribute(15, 1), Attribute(0, 7, true), "\x1b[22;30;47;5m",
         "\x1b[22;30;47;5m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text already in the string must survive, since the change is appended to it.
        std::string sixteen = "kept";
        AppendColourChange(sixteen, c.from, c.to, ColourDepth::Sixteen);
        EXPECT_EQ(sixteen, std::string("kept") + c.sixteen);
        std::string eight;
        AppendColourChange(eight, c.from, c.to, ColourDepth::EightWithBold);
        EXPECT_EQ(eight, c.eight);
    }
}

// Every change between any two attributes, read by a terminal that keeps intensity on until 22
// or 0 ends it, leaves the terminal drawing in the new attribute, and says nothing needless.
TEST(ColourMapTest, EveryChangeReachesItsAttribute) {
    for (const ColourDepth depth : {ColourDepth::Sixteen, ColourDepth::EightWithBold}) {
        // One screen of two cells serves the 65,536 pairs of a depth, so bold or blink left by one
        // pair is still on when the next begins.
        test::AnsiScreen terminal(2, 1);
        terminal.Feed("\x1b[?25l");
        for (int from = 0; from < 256; ++from) {
            for (int to = 0; to < 256; ++to) {
                std::string frame = "\r";
                // Starting from unknown colours forces a full reset, which gives the second
                // change, the one under test, a known start.
                AppendColourChange(frame, std::nullopt, static_cast<std::uint8_t>(from), depth);
                frame += 'a';
                AppendColourChange(frame, static_cast<std::uint8_t>(from),
                                   static_cast<std::uint8_t>(to), depth);
                frame += 'b';
                terminal.Feed(frame);
                // The return ends the test at the first bad pair, so one mistake is not reported
                // thousands of times.
                if (terminal.At(1, 1).attribute != from || terminal.At(2, 1).attribute != to ||
                    !terminal.Faults().empty()) {
                    ADD_FAILURE() << "from " << from << " to " << to << " sixteen "
                                  << (depth == ColourDepth::Sixteen) << ": drew "
                                  << terminal.At(1, 1).attribute << " and "
                                  << terminal.At(2, 1).attribute << ", faults "
                                  << terminal.Faults().size();
                    return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace videoklub
