// The three menus of the program: the main menu, the films menu and the members menu, each a
// screen of numbered choices read as single digit keys.
#pragma once

#include <functional>

#include "console/console.h"
#include "films/film_table.h"
#include "members/member_list.h"
#include "shell/menu_screen.h"

namespace videoklub {

// The screens, for the menus and their tests.
MenuScreen MainMenuScreen();
MenuScreen FilmsMenuScreen();
MenuScreen MembersMenuScreen();

// Runs after every command a menu runs, before the menu is drawn again (the journal's entry).
using AfterCommand = std::function<void()>;

// Returns when key 3 (end of work) is chosen.
void MainMenu(Console& console, FilmTable& films, MemberList& members,
              const AfterCommand& afterCommand = {});
// Returns when key 7 is chosen.
void FilmsMenu(Console& console, FilmTable& films, char& menuChoice,
               const AfterCommand& afterCommand = {});
// Returns when key 8 is chosen.
void MembersMenu(Console& console, FilmTable& films, MemberList& members, char& menuChoice,
                 const AfterCommand& afterCommand = {});

}  // namespace videoklub
