#include "terminal/terminal_abilities.h"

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
            environment.charsetOverride = value;
        } else {
            ADD_FAILURE() << "unknown variable " << name;
        }
    }
    return environment;
}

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

}  // namespace
}  // namespace videoklub
