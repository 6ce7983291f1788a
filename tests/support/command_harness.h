// Runs one command the way the operator works it: keys typed one by one on a scripted terminal,
// a console drawn on it, and afterwards the screen and the timeline of what was shown.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "console/console.h"
#include "support/scripted_terminal.h"

namespace videoklub::test {

struct CommandHarness {
    ScriptedTerminal terminal;
    Console console{terminal};

    // Types the keys (one by one, each after the screen is shown) and runs the command. The
    // test fails, showing the last screen, when the command stops the program or leaves keys
    // it was given untaken.
    void Run(std::string_view keys, const std::function<void(Console&)>& command);

    const ScreenImage& Screen() const { return console.Screen(); }
};

}  // namespace videoklub::test
