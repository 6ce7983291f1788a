/*
 * Checks how environment settings and a terminfo entry turn into a charset, a colour depth and a
 * set of drawing abilities. The first two tests write their settings as NAME=value text, which
 * Environment turns into the structure DetectAbilities takes, and each looks at one field of the
 * result. The last test hands terminfo entries straight to DrawingAbilitiesOf, then confirms that
 * DetectAbilities gives the same answer once the environment points to an entry.
 */
#include "terminal/terminal_abilities.h"

#include "support/terminfo_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace videoklub {
namespace {

using Settings = std::vector<std::string_view>;

// An environment from NAME=value settings; the variables not named are unset.
TerminalEnvironment Environment(const Settings& settings) {
    TerminalEnvironment environment;
    for (const std::string_view setting : settings) {
        // Each setting needs an '=': without one, find gives npos, npos + 1 wraps to 0, and the
        // value would be the whole text. "LC_ALL=" splits at 6 into the name and an empty value,
        // which is how a variable that is set but empty gets tested.
        const std::size_t equals = setting.find('=');
        const std::string_view name = setting.substr(0, equals);
        const std::string_view value = setting.substr(equals + 1);
        if (name == "LC_ALL") {
            environment.lcAll = value;
        } else if (name == "LC_CTYPE") {
            environment.lcCtype = value;
        } else if (name == "LANG") {
            environment.lang = value;
        } else if (name == "TERM") {
            environment.term = value;
        } else if (name == "COLORTERM") {
            environment.colorTerm = value;
        } else if (name == CharsetOverrideVariable) {
            // Compared with the program's own constant while the cases spell the name out, so
            // renaming the variable on one side alone ends in the failure below.
            environment.charsetOverride = value;
        } else {
            // A misspelt name in a table would otherwise leave its variable unset and test
            // something else unnoticed.
            ADD_FAILURE() << "unknown variable " << name;
        }
    }
    return environment;
}

// Labels a failing row by its settings; an empty row gets words of its own so that its trace is
// not blank.
std::string Shown(const Settings& settings) {
    std::string shown = settings.empty() ? "nothing set" : "";
    for (const std::string_view setting : settings) {
        shown += std::string(setting) + " ";
    }
    return shown;
}

TEST(TerminalAbilitiesTest, CharsetFollowsTheLocaleInForceUnlessForced) {
    struct Case {
        Settings settings;
        Charset expected;
    };
    // LC_ALL=C over an 8-bit LANG expects UTF-8, so C counts as a locale in force and not as
    // unset. The unknown override is paired with an 8-bit locale, so falling back to UTF-8 instead
    // of to the locale would show.
    const Case cases[] = {
        {{}, Charset::Utf8},
        {{"LANG=C"}, Charset::Utf8},
        {{"LANG=POSIX"}, Charset::Utf8},
        {{"LANG=en_US.UTF-8"}, Charset::Utf8},
        {{"LANG=sr_RS.utf8"}, Charset::Utf8},
        {{"LANG=C.UTF-8"}, Charset::Utf8},
        {{"LANG=de_DE.ISO-8859-1"}, Charset::Ascii},
        {{"LANG=de_DE"}, Charset::Ascii},  // no set named: the C library's 8-bit default
        // LC_ALL beats LC_CTYPE, which beats LANG; an empty one counts as unset.
        {{"LC_ALL=de_DE.ISO-8859-1", "LANG=en_US.UTF-8"}, Charset::Ascii},
        {{"LC_ALL=en_US.UTF-8", "LANG=de_DE.ISO-8859-1"}, Charset::Utf8},
        {{"LC_ALL=C", "LANG=de_DE.ISO-8859-1"}, Charset::Utf8},
        {{"LC_ALL=en_US.UTF-8", "LC_CTYPE=de_DE.ISO-8859-1"}, Charset::Utf8},
        {{"LC_CTYPE=de_DE.ISO-8859-1", "LANG=en_US.UTF-8"}, Charset::Ascii},
        {{"LC_ALL=", "LANG=de_DE.ISO-8859-1"}, Charset::Ascii},
        // The override wins both ways, in any case; a value it does not know is ignored.
        {{"LANG=en_US.UTF-8", "VIDEOKLUB_CHARSET=ascii"}, Charset::Ascii},
        {{"LANG=C", "VIDEOKLUB_CHARSET=ASCII"}, Charset::Ascii},
        {{"LC_ALL=de_DE.ISO-8859-1", "VIDEOKLUB_CHARSET=utf8"}, Charset::Utf8},
        {{"LANG=de_DE.ISO-8859-1", "VIDEOKLUB_CHARSET=UTF-8"}, Charset::Utf8},
        {{"LANG=de_DE.ISO-8859-1", "VIDEOKLUB_CHARSET=latin1"}, Charset::Ascii},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.settings));
        EXPECT_EQ(DetectAbilities(Environment(c.settings)).charset, c.expected);
    }
}

TEST(TerminalAbilitiesTest, OnlyTheKnownEightColourTerminalsUseBold) {
    struct Case {
        Settings settings;
        ColourDepth expected;
    };
    // An unset TERM is expected to behave like the named eight-colour terminals, and
    // COLORTERM=truecolor lifts even TERM=linux to sixteen.
    const Case cases[] = {
        {{"TERM=linux"}, ColourDepth::EightWithBold},
        {{"TERM=vt100"}, ColourDepth::EightWithBold},
        {{"TERM=dumb"}, ColourDepth::EightWithBold},
        {{}, ColourDepth::EightWithBold},
        {{"TERM=xterm-256color"}, ColourDepth::Sixteen},
        {{"TERM=xterm"}, ColourDepth::Sixteen},
        {{"TERM=screen"}, ColourDepth::Sixteen},
        {{"TERM=tmux-256color"}, ColourDepth::Sixteen},
        {{"TERM=linux", "COLORTERM=truecolor"}, ColourDepth::Sixteen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.settings));
        EXPECT_EQ(DetectAbilities(Environment(c.settings)).colours, c.expected);
    }
}

// Each sequence is used only where the entry holds it in the form the renderer sends,
// padding aside; without an entry only what the program always sent.
TEST(TerminalAbilitiesTest, DrawingSequencesAreThoseTheTerminfoEntryPromises) {
    using D = DrawingAbilities;
    const DrawingAbilities xterm = DrawingAbilitiesOf(test::XtermEntry());
    const DrawingAbilities screen = DrawingAbilitiesOf(test::ScreenEntry());
    const DrawingAbilities linux = DrawingAbilitiesOf(test::LinuxEntry());
    const DrawingAbilities vt100 = DrawingAbilitiesOf(test::Vt100Entry());
    struct Case {
        const char* name;
        // A pointer to member lets one row read the same ability from all four results; it can
        // only name bool fields of DrawingAbilities.
        bool D::*ability;
        bool xterm, screen, linux, vt100;
    };
    const Case cases[] = {
        {"cr", &D::carriageReturn, true, true, true, true},
        {"cud1", &D::lineFeed, true, true, true, true},
        {"cub1", &D::backspace, true, true, true, true},
        {"cuf", &D::cursorForward, true, true, true, true},
        {"hpa", &D::columnAddress, true, true, true, false},
        {"vpa", &D::rowAddress, true, true, true, false},
        {"el (with padding on vt100)", &D::eraseLine, true, true, true, true},
        {"ed (with padding on vt100)", &D::eraseBelow, true, true, true, true},
        {"ech", &D::eraseCharacters, true, false, true, false},
        {"bce", &D::backgroundColourErase, true, false, true, false},
        {"rep", &D::repeatCharacter, true, false, false, false},
        {"csr", &D::scrollRegion, true, true, true, true},
        {"indn", &D::scrollUp, true, true, false, false},
        {"il", &D::insertLines, true, true, true, false},
        {"dl", &D::deleteLines, true, true, true, false},
        {"ri (with padding on vt100)", &D::reverseIndex, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xterm.*c.ability, c.xterm);
        EXPECT_EQ(screen.*c.ability, c.screen);
        EXPECT_EQ(linux.*c.ability, c.linux);
        EXPECT_EQ(vt100.*c.ability, c.vt100);
    }

    // A sequence in another form than the renderer's is not used.
    TerminfoEntry other = test::XtermEntry();
    // To show five of a character this form sends it once and then asks for five repeats, which
    // makes six on the screen; the count has to be reduced by one first.
    other.repeatChar = "%p1%c\x1b[%p2%db";           // a count one too many
    other.parmDeleteLine = "\x1b[%p1%dM$<5*/>";      // padding per line: still the same sequence
    // Terminfo passes rows counted from 0, and %i is what adds one to them. Without it a region
    // over the first 24 rows would go out as 0;23 instead of 1;24.
    other.changeScrollRegion = "\x1b[%p1%d;%p2%dr";  // rows counted from 0
    const DrawingAbilities drawing = DrawingAbilitiesOf(other);
    EXPECT_FALSE(drawing.repeatCharacter);
    EXPECT_TRUE(drawing.deleteLines);
    EXPECT_FALSE(drawing.scrollRegion);

    // TERM names an xterm here, yet with no entry attached the result is still BasicDrawing: the
    // drawing abilities come from the entry, not from the terminal's name.
    TerminalEnvironment environment = Environment({"TERM=xterm-256color"});
    EXPECT_EQ(DetectAbilities(environment).drawing, BasicDrawing);
    const TerminfoEntry entry = test::XtermEntry();
    // The environment holds just a pointer, so the entry has to outlive each DetectAbilities call
    // that reads it.
    environment.terminfo = &entry;
    EXPECT_EQ(DetectAbilities(environment).drawing, xterm);
}

}  // namespace
}  // namespace videoklub
