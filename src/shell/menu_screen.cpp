#include "shell/menu_screen.h"

#include "console/screens.h"

namespace videoklub {

namespace {

constexpr int MenuInnerWidth = 41;
// The box stands in screen columns 18 to 60: each line is written right-aligned to column 60.
constexpr std::int16_t MenuRightColumn = 60;

std::string BoxLine(char left, char inner, char right) {
    return left + std::string(MenuInnerWidth, inner) + right;
}

}  // namespace

const std::string& MenuTop() {
    static const std::string line = BoxLine(BoxTopLeft, BoxHorizontal, BoxTopRight);
    return line;
}

const std::string& MenuSeparator() {
    static const std::string line = BoxLine(BoxLeftTee, BoxHorizontal, BoxRightTee);
    return line;
}

const std::string& MenuEmpty() {
    static const std::string line = BoxLine(BoxVertical, ' ', BoxVertical);
    return line;
}

const std::string& MenuBottom() {
    static const std::string line = BoxLine(BoxBottomLeft, BoxHorizontal, BoxBottomRight);
    return line;
}

const std::string& MenuRule() {
    static const std::string line = BoxLine(BoxVertical, BoxSingleHorizontal, BoxVertical);
    return line;
}

std::string MenuLine(std::string_view inner) {
    return BoxVertical + std::string(inner) + BoxVertical;
}

void DrawMenuScreen(Console& console, const MenuScreen& screen) {
    OpenPanel(console, 1, 1, ScreenColumns, ScreenRows, ColourBlue);
    console.MoveCursor(1, screen.startRow);
    for (const std::string& line : screen.lines) {
        console.WriteRightAligned(line, MenuRightColumn);
        console.EndLine();
    }
}

void RunMenu(Console& console, const MenuScreen& screen, char lastKey,
             std::span<const MenuAction> actions, char& menuChoice,
             const std::function<void()>& afterAction) {
    do {
        DrawMenuScreen(console, screen);
        char key = 0;
        do {
            key = console.ReadKey();
        } while (key < '1' || key > lastKey);
        menuChoice = key;
        // One action per key read: a sub-menu leaves the choice on its own leaving key, which
        // must not run this menu's action of the same key as well.
        for (const MenuAction& entry : actions) {
            if (entry.key == key) {
                if (entry.action) {
                    entry.action();
                    if (afterAction) {
                        afterAction();
                    }
                }
                break;
            }
        }
    } while (menuChoice != lastKey);
}

}  // namespace videoklub
