#include "shell/menus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_terminal.h"

namespace videoklub {
namespace {

using test::Cp437;
using test::RowText;
using test::ScriptedTerminal;

constexpr std::uint8_t WhiteOnBlue = MakeAttribute(15, 1);

// The three menu boxes as the operator sees them, line by line.
const std::vector<std::string_view> MainMenuBox = {
    "╔═════════════════════════════════════════╗", "║     V I D E O   K L U B  \"Z O R M I\"    ║",
    "╠═════════════════════════════════════════╣", "║                                         ║",
    "║                                         ║", "║            1. FILMOVI                   ║",
    "║                                         ║", "║            2. CLANOVI                   ║",
    "║                                         ║", "║                                         ║",
    "║─────────────────────────────────────────║", "║            3. KRAJ RADA                 ║",
    "╚═════════════════════════════════════════╝",
};

const std::vector<std::string_view> FilmsMenuBox = {
    "╔═════════════════════════════════════════╗", "║             F I L M O V I               ║",
    "╠═════════════════════════════════════════╣", "║                                         ║",
    "║                                         ║", "║    1. UNESI NOVI FILM                   ║",
    "║                                         ║", "║    2. BRISANJE FILMOVA                  ║",
    "║                                         ║", "║    3. PODACI 0 FILMU ...                ║",
    "║                                         ║", "║    4. PREGLED NEIZDATIH FILMOVA         ║",
    "║                                         ║", "║    5. PREGLED SVIH FILMOVA              ║",
    "║                                         ║", "║    6. PROMENA PODATAKA FILMA            ║",
    "║                                         ║", "║    7. NAZAD                             ║",
    "║                                         ║", "║                                         ║",
    "╚═════════════════════════════════════════╝",
};

const std::vector<std::string_view> MembersMenuBox = {
    "╔═════════════════════════════════════════╗", "║             C L A N O V I               ║",
    "╠═════════════════════════════════════════╣", "║                                         ║",
    "║                                         ║", "║    1. UNOS NOVOG CLANA                  ║",
    "║                                         ║", "║    2. BRISANJE CLANOVA                  ║",
    "║                                         ║", "║    3. PODACI O CLANU ....               ║",
    "║                                         ║", "║    4. IZNAJMLJIVANJE KASETA             ║",
    "║                                         ║", "║    5. RAZDUZIVANJE CLANOVA              ║",
    "║                                         ║", "║    6. PREGLED PODATAKA SVIH CLANOVA     ║",
    "║                                         ║", "║    7. PROMENA PODATAKA O CLANOVIMA      ║",
    "║                                         ║", "║    8. NAZAD                             ║",
    "║                                         ║", "╚═════════════════════════════════════════╝",
};

struct ExpectedMenu {
    const char* name;
    int startRow;
    const std::vector<std::string_view>* box;
};

const ExpectedMenu Main{"main menu", 7, &MainMenuBox};
const ExpectedMenu Films{"films menu", 3, &FilmsMenuBox};
const ExpectedMenu Members{"members menu", 2, &MembersMenuBox};

// The whole screen of a menu: every cell white on blue, the box in columns 18 to 60 from its
// start row, blanks everywhere else, and the cursor at column 1 of the row below the box.
void ExpectMenuScreen(const ScreenImage& screen, const ExpectedMenu& menu) {
    SCOPED_TRACE(menu.name);
    const int rowBelowBox = menu.startRow + static_cast<int>(menu.box->size());
    for (int row = 1; row <= ScreenRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        std::string expected(ScreenColumns, ' ');
        if (row >= menu.startRow && row < rowBelowBox) {
            const std::string line =
                Cp437((*menu.box)[static_cast<std::size_t>(row - menu.startRow)]);
            ASSERT_EQ(line.size(), 43u) << "a box line of the test itself is off";
            expected.replace(17, line.size(), line);
        }
        EXPECT_EQ(RowText(screen, row), expected);
        for (int column = 1; column <= ScreenColumns; ++column) {
            if (screen.At(column, row).attribute != WhiteOnBlue) {
                ADD_FAILURE() << "column " << column << " has attribute "
                              << int{screen.At(column, row).attribute};
                break;
            }
        }
    }
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.cursorRow, rowBelowBox);
}

// ExpectMenuScreen, with failures reported at the line of the test that calls it.
#define EXPECT_MENU_SCREEN(screen, menu)               \
    do {                                               \
        SCOPED_TRACE("the menu screen asserted here"); \
        ExpectMenuScreen(screen, menu);                \
    } while (false)

// A scripted terminal that, each time the program waits for a key, marks the screen's top-left
// cell through the console (the cursor put back afterwards). A menu that draws itself anew wipes
// the mark out, so the screens shown afterwards tell a redraw from a menu that only went on
// waiting.
class MarkingTerminal : public ScriptedTerminal {
  public:
    static constexpr char Mark = '#';

    std::optional<Key> WaitKey() override {
        if (console != nullptr) {
            const std::uint8_t column = console->CursorColumn();
            const std::uint8_t row = console->CursorRow();
            console->MoveCursor(1, 1);
            console->WriteChar(Mark);
            console->MoveCursor(column, row);
        }
        return ScriptedTerminal::WaitKey();
    }

    Console* console = nullptr;
};

class MenusTest : public ::testing::Test {
  protected:
    // Runs the main menu on the keys scripted so far; it must come back (key 3).
    void RunMainMenu() {
        MainMenu(console, films, members);
        EXPECT_TRUE(terminal.ScriptDone());
    }

    ScriptedTerminal terminal;
    Console console{terminal};
    FilmTable films{};
    MemberList members;
};

TEST_F(MenusTest, EachMenuShowsItsBoxWhiteOnBlueInColumns18To60) {
    terminal.Type("1").Type("7").Type("2").Type("8").Type("3");
    RunMainMenu();
    // Key 7 of the films menu and key 8 of the members menu bring the main menu back.
    const ExpectedMenu* expected[] = {&Main, &Films, &Main, &Members, &Main};
    ASSERT_EQ(terminal.shown.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("screen " + std::to_string(i + 1));
        EXPECT_MENU_SCREEN(terminal.shown[i], *expected[i]);
    }
}

TEST(MenuKeysTest, KeysOutsideAMenusRangeAreIgnoredWithoutEchoOrRedraw) {
    // Enter, Escape, Backspace, a blank, 0, letters, a code-page-437 byte above 127, and keys
    // without a character of their own whose scan codes lie outside every range: F1 (59, ';'),
    // F10 (68, 'D'), cursor up (72, 'H'), Delete (83, 'S').
    const std::vector<std::string> everywhere = {
        "\r",
        "\x1b",
        "\b",
        " ",
        "0",
        "a",
        "A",
        "z",
        "\xB1",
        std::string("\0;", 2),
        std::string("\0D", 2),
        std::string("\0H", 2),
        std::string("\0S", 2),
    };
    struct Case {
        const char* name;
        std::string toTheMenu;  // keys that open the menu from the main menu
        std::vector<std::string> outOfRange;
        std::string leave;  // keys that leave it and end the main menu
        const ExpectedMenu* menu;
    };
    const Case cases[] = {
        {"main", "", {"4", "9"}, "3", &Main},
        {"films", "1", {"8", "9"}, "73", &Films},
        {"members", "2", {"9"}, "83", &Members},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ignored = everywhere;
        ignored.insert(ignored.end(), c.outOfRange.begin(), c.outOfRange.end());

        MarkingTerminal terminal;
        Console console(terminal);
        terminal.console = &console;
        for (const char key : c.toTheMenu) {
            terminal.Type(std::string(1, key));
        }
        // Each key typed on its own, so the program shows its screen before each.
        for (const std::string& key : ignored) {
            terminal.Type(key);
        }
        for (const char key : c.leave) {
            terminal.Type(std::string(1, key));
        }
        FilmTable films{};
        MemberList members;
        MainMenu(console, films, members);
        EXPECT_TRUE(terminal.ScriptDone());

        // The menu was shown once drawn, then before each further key exactly as drawn, but
        // for the mark of the previous wait, which no redraw wiped out.
        const std::size_t first = c.toTheMenu.size();
        ASSERT_GE(terminal.shown.size(), first + 1 + ignored.size());
        const ScreenImage& drawn = terminal.shown[first];
        EXPECT_MENU_SCREEN(drawn, *c.menu);
        ScreenImage marked = drawn;
        marked.At(1, 1).character = MarkingTerminal::Mark;
        for (std::size_t k = 1; k <= ignored.size(); ++k) {
            SCOPED_TRACE("after ignored key " + std::to_string(k));
            EXPECT_TRUE(terminal.shown[first + k] == marked);
        }
    }
}

TEST_F(MenusTest, AKeyWithoutACharacterIsJudgedByItsScanCode) {
    // Scan codes 49 to 56 are the characters '1' to '8' (Alt-N, Alt-M, Alt-comma, ...).
    terminal
        .TypeExtended(59)   // F1: ';', ignored
        .TypeExtended(50)   // '2': the members menu
        .TypeExtended(57)   // ' ': ignored
        .TypeExtended(56)   // '8': back
        .TypeExtended(49)   // '1': the films menu
        .TypeExtended(55)   // '7': back
        .TypeExtended(51);  // '3': end of work
    RunMainMenu();
    const ExpectedMenu* expected[] = {&Main, &Main, &Members, &Members, &Main, &Films, &Main};
    ASSERT_EQ(terminal.shown.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("screen " + std::to_string(i + 1));
        EXPECT_MENU_SCREEN(terminal.shown[i], *expected[i]);
    }
}

TEST_F(MenusTest, KeysTypedAheadRunWithoutShowingTheScreensInBetween) {
    // 1 and 7 typed quickly: the films menu is opened and left without being shown, and the
    // first screen the operator sees is the main menu drawn anew.
    terminal.TypeAhead("17").Type("3");
    RunMainMenu();
    ASSERT_EQ(terminal.shown.size(), 1u);
    EXPECT_MENU_SCREEN(terminal.shown[0], Main);
}

// The loop all three menus share, on two small screens of its own: an outer menu whose key 1
// opens an inner one, the way the main menu opens the films menu.
TEST(RunMenuTest, TheSharedChoiceHoldsTheLastKeyAndASubMenusKeysNeverEndTheOuterMenu) {
    ScriptedTerminal terminal;
    Console console(terminal);
    const std::vector<std::string> outerLines = {MenuTop(), MenuLine(std::string(41, 'O')),
                                                 MenuBottom()};
    const std::vector<std::string> innerLines = {MenuTop(), MenuLine(std::string(41, 'I')),
                                                 MenuBottom()};
    const MenuScreen outer{5, outerLines};
    const MenuScreen inner{10, innerLines};

    char choice = '3';  // a stale choice that would end the outer menu if it were tested first
    std::string seen;   // each action's key and the choice it found
    const MenuAction innerActions[] = {
        {'3', [&] { seen += std::string("i3:") + choice + ' '; }},
        {'6', [&] { seen += std::string("i6:") + choice + ' '; }},
    };
    const MenuAction outerActions[] = {
        {'1',
         [&] {
             seen += std::string("o1:") + choice + ' ';
             RunMenu(console, inner, '7', innerActions, choice);
             seen += std::string("back:") + choice + ' ';
         }},
        {'2', [&] { seen += std::string("o2:") + choice + ' '; }},
    };
    // Key 3 of the inner menu is the outer menu's last key; the inner menu's 7 is not.
    terminal.Type("1").Type("3").Type("6").Type("7").Type("2").Type("3");
    RunMenu(console, outer, '3', outerActions, choice);

    EXPECT_TRUE(terminal.ScriptDone());
    EXPECT_EQ(seen, "o1:1 i3:3 i6:6 back:7 o2:2 ");
    EXPECT_EQ(choice, '3');
    // Outer, inner (drawn anew after each of its keys), outer again after the inner 7 and after
    // its own 2.
    const char menus[] = {'O', 'I', 'I', 'I', 'O', 'O'};
    ASSERT_EQ(terminal.shown.size(), std::size(menus));
    for (std::size_t i = 0; i < std::size(menus); ++i) {
        SCOPED_TRACE("screen " + std::to_string(i + 1));
        const int row = menus[i] == 'O' ? 6 : 11;
        EXPECT_EQ(RowText(terminal.shown[i], row).substr(18, 41), std::string(41, menus[i]));
    }
}

// A key runs the one action it was read for, even when that action is a sub-menu that leaves
// the shared choice on a key of the outer menu's own: the members menu's range takes in key 7,
// the films menu's leaving key.
TEST(RunMenuTest, AKeyRunsOnlyItsOwnActionWhateverChoiceASubMenuLeaves) {
    ScriptedTerminal terminal;
    Console console(terminal);
    const std::vector<std::string> outerLines = {MenuTop(), MenuLine(std::string(41, 'O')),
                                                 MenuBottom()};
    const std::vector<std::string> innerLines = {MenuTop(), MenuLine(std::string(41, 'I')),
                                                 MenuBottom()};
    char choice = 0;
    std::string seen;
    const MenuAction outerActions[] = {
        {'1',
         [&] {
             RunMenu(console, {10, innerLines}, '7', {}, choice);
         }},
        {'7', [&] { seen += "o7 "; }},
    };
    terminal.Type("1").Type("7").Type("7").Type("8");
    RunMenu(console, {5, outerLines}, '8', outerActions, choice);

    EXPECT_TRUE(terminal.ScriptDone());
    EXPECT_EQ(seen, "o7 ") << "the outer key 7 runs once, only when it is typed";
    ASSERT_EQ(terminal.shown.size(), 4u);
    EXPECT_EQ(RowText(terminal.shown[2], 6).substr(18, 41), std::string(41, 'O'));
}

// What follows an action runs after each action that ran, before the menu is drawn anew, and
// not for a key without an action (the leaving key) nor for an action that stopped.
TEST(RunMenuTest, WhatFollowsAnActionRunsAfterEachActionThatRan) {
    ScriptedTerminal terminal;
    Console console(terminal);
    const std::vector<std::string> lines = {MenuTop(), MenuLine(std::string(41, 'M')),
                                            MenuBottom()};
    char choice = 0;
    std::string seen;
    const MenuAction actions[] = {
        {'1', [&] { seen += "a1 "; }},
        {'2', [&] { seen += "a2 "; }},
        {'3', nullptr},
        {'4', [&] { throw std::runtime_error("stopped"); }},
    };
    const std::function<void()> after = [&] {
        seen += "after(screens " + std::to_string(terminal.shown.size()) + ") ";
    };
    terminal.Type("1").Type("3").Type("2").Type("5");
    RunMenu(console, {5, lines}, '5', actions, choice, after);
    EXPECT_TRUE(terminal.ScriptDone());
    // Each screen counted before the menu is drawn again.
    EXPECT_EQ(seen, "a1 after(screens 1) a2 after(screens 3) ");

    seen.clear();
    terminal.Type("4");
    EXPECT_THROW(RunMenu(console, {5, lines}, '5', actions, choice, after), std::runtime_error);
    EXPECT_EQ(seen, "");
}

}  // namespace
}  // namespace videoklub
