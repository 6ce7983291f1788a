/*
 * Defines the three menus as data, a list of box lines and a table of key actions each, and hands
 * them to RunMenu, which does the drawing and key reading. The main menu opens the other two as
 * its actions, and they run the film, member and rental commands. One choice variable, owned by
 * the main menu, is passed down by reference, so a sub-menu leaves its own last key in it when it
 * returns.
 */
#include "shell/menus.h"

#include <string>
#include <vector>

#include "films/film_commands.h"
#include "members/member_commands.h"
#include "rentals/rental_commands.h"

namespace videoklub {

namespace {

// The highest key of each menu is also the one that leaves it, since RunMenu accepts '1' up to
// this key and ends on it. The sub-menus' keys must differ from '3': RunMenu compares the shared
// choice after the action, so a sub-menu that left '3' there would end the main menu too.
constexpr char MainMenuLastKey = '3';
constexpr char FilmsMenuLastKey = '7';
constexpr char MembersMenuLastKey = '8';

// The lines are static because MenuScreen keeps just a span of them, which must stay valid after
// the call. Each inner text must be 41 characters, as MenuLine does not pad: with 40, the
// right-aligned line would start in column 19 instead of 18.
const std::vector<std::string>& MainMenuLines() {
    // One line of the box per row, as the operator sees it.
    // clang-format off
    static const std::vector<std::string> lines = {
        MenuTop(),
        MenuLine("     V I D E O   K L U B  \"Z O R M I\"    "),
        MenuSeparator(),
        MenuEmpty(),
        MenuEmpty(),
        MenuLine("            1. FILMOVI                   "),
        MenuEmpty(),
        MenuLine("            2. CLANOVI                   "),
        MenuEmpty(),
        MenuEmpty(),
        MenuRule(),
        MenuLine("            3. KRAJ RADA                 "),
        MenuBottom(),
    };
    // clang-format on
    return lines;
}

const std::vector<std::string>& FilmsMenuLines() {
    // One line of the box per row, as the operator sees it.
    // clang-format off
    static const std::vector<std::string> lines = {
        MenuTop(),
        MenuLine("             F I L M O V I               "),
        MenuSeparator(),
        MenuEmpty(),
        MenuEmpty(),
        MenuLine("    1. UNESI NOVI FILM                   "),
        MenuEmpty(),
        MenuLine("    2. BRISANJE FILMOVA                  "),
        MenuEmpty(),
        MenuLine("    3. PODACI 0 FILMU ...                "),
        MenuEmpty(),
        MenuLine("    4. PREGLED NEIZDATIH FILMOVA         "),
        MenuEmpty(),
        MenuLine("    5. PREGLED SVIH FILMOVA              "),
        MenuEmpty(),
        MenuLine("    6. PROMENA PODATAKA FILMA            "),
        MenuEmpty(),
        MenuLine("    7. NAZAD                             "),
        MenuEmpty(),
        MenuEmpty(),
        MenuBottom(),
    };
    // clang-format on
    return lines;
}

const std::vector<std::string>& MembersMenuLines() {
    // One line of the box per row, as the operator sees it.
    // clang-format off
    static const std::vector<std::string> lines = {
        MenuTop(),
        MenuLine("             C L A N O V I               "),
        MenuSeparator(),
        MenuEmpty(),
        MenuEmpty(),
        MenuLine("    1. UNOS NOVOG CLANA                  "),
        MenuEmpty(),
        MenuLine("    2. BRISANJE CLANOVA                  "),
        MenuEmpty(),
        MenuLine("    3. PODACI O CLANU ....               "),
        MenuEmpty(),
        MenuLine("    4. IZNAJMLJIVANJE KASETA             "),
        MenuEmpty(),
        MenuLine("    5. RAZDUZIVANJE CLANOVA              "),
        MenuEmpty(),
        MenuLine("    6. PREGLED PODATAKA SVIH CLANOVA     "),
        MenuEmpty(),
        MenuLine("    7. PROMENA PODATAKA O CLANOVIMA      "),
        MenuEmpty(),
        MenuLine("    8. NAZAD                             "),
        MenuEmpty(),
        MenuBottom(),
    };
    // clang-format on
    return lines;
}

}  // namespace

// 13 lines from row 7 fill rows 7 to 19.
MenuScreen MainMenuScreen() {
    return {7, MainMenuLines()};
}
// 21 lines from row 3 fill rows 3 to 23.
MenuScreen FilmsMenuScreen() {
    return {3, FilmsMenuLines()};
}
// 22 lines from row 2 end on row 23 as well; one more line here needs an earlier start row.
MenuScreen MembersMenuScreen() {
    return {2, MembersMenuLines()};
}

void MainMenu(Console& console, FilmTable& films, MemberList& members,
              const AfterCommand& afterCommand) {
    // The one menu choice the three menus share.
    char menuChoice = 0;
    // The lambdas capture by reference, which holds because RunMenu uses them before this function
    // returns.
    const MenuAction actions[] = {
        {'1', [&] { FilmsMenu(console, films, menuChoice, afterCommand); }},
        {'2', [&] { MembersMenu(console, films, members, menuChoice, afterCommand); }},
        {MainMenuLastKey, nullptr},
    };
    // No afterCommand is given here: the sub-menus already run it after each command, and passing
    // it would run it once more whenever a sub-menu is left.
    RunMenu(console, MainMenuScreen(), MainMenuLastKey, actions, menuChoice);
}

void FilmsMenu(Console& console, FilmTable& films, char& menuChoice,
               const AfterCommand& afterCommand) {
    // The entry for the leaving key has no action, so RunMenu skips the call and afterCommand with
    // it, and no command is recorded for going back.
    const MenuAction actions[] = {
        {'1', [&] { AddFilm(console, films); }},
        {'2', [&] { DeleteFirstFilm(console, films); }},
        {'3', [&] { ShowFilmByNumber(console, films); }},
        {'4', [&] { ListShelfFilmsByGenre(console, films); }},
        {'5', [&] { ListAllFilms(console, films); }},
        {'6', [&] { ChangeFilm(console, films); }},
        {FilmsMenuLastKey, nullptr},
    };
    // Every action of this menu is a command: what follows a command runs after each.
    RunMenu(console, FilmsMenuScreen(), FilmsMenuLastKey, actions, menuChoice, afterCommand);
}

// Takes the film table too, because renting, returning and changing a member are given both the
// films and the members.
void MembersMenu(Console& console, FilmTable& films, MemberList& members, char& menuChoice,
                 const AfterCommand& afterCommand) {
    const MenuAction actions[] = {
        {'1', [&] { EnrolMember(console, members); }},
        {'2', [&] { DeleteFirstMember(console, members); }},
        {'3', [&] { ShowMemberByCard(console, members); }},
        {'4', [&] { RentCassettes(console, films, members); }},
        {'5', [&] { ReturnCassettes(console, films, members); }},
        {'6', [&] { ListAllMembers(console, members); }},
        {'7', [&] { ChangeMember(console, films, members); }},
        {MembersMenuLastKey, nullptr},
    };
    // An empty afterCommand, the default, is skipped by RunMenu. If a command throws, the
    // exception passes through here and afterCommand does not run for it.
    RunMenu(console, MembersMenuScreen(), MembersMenuLastKey, actions, menuChoice, afterCommand);
}

}  // namespace videoklub
