// The menu screens: their box lines, how a menu screen is drawn, and the one menu loop that the
// main, films and members menus share.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"

namespace videoklub {

// A menu screen: the row its box starts on and its lines, each 43 code-page-437 characters.
struct MenuScreen {
    std::uint8_t startRow;
    std::span<const std::string> lines;
};

// What one key of a menu does; a key without an action is accepted and does nothing.
struct MenuAction {
    char key;
    std::function<void()> action;
};

// The box lines every menu shares.
const std::string& MenuTop();
const std::string& MenuSeparator();
const std::string& MenuEmpty();
const std::string& MenuBottom();
const std::string& MenuRule();
// A line "║" + the 41 characters + "║".
std::string MenuLine(std::string_view inner);

// Clears the whole screen to white on blue and draws the box in screen columns 18 to 60, one
// line per row from the start row. The cursor is left at column 1 of the row below the box.
void DrawMenuScreen(Console& console, const MenuScreen& screen);

// Draws the screen, reads keys until one lies between '1' and lastKey (every other key, the
// leading 0 of a key without a character included, is ignored without echo or redraw), stores it
// in the shared menu choice, runs its action, and draws the screen anew; returns once the choice
// is lastKey. afterAction, when given, runs after every action that ran (and ended without a
// stop), before the screen is drawn anew; it is passed by reference, so entering a menu copies
// no function.
void RunMenu(Console& console, const MenuScreen& screen, char lastKey,
             std::span<const MenuAction> actions, char& menuChoice,
             const std::function<void()>& afterAction = {});

}  // namespace videoklub
