// Draws frames through ncursesw into a temporary file and cuts its output into frames.
#define NCURSES_WIDECHAR 1
#include "curses_reference.h"

#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "terminal/colour_map.h"
#include "terminal/glyph_table.h"

namespace videoklub {
namespace {

// Every frame is painted on one curses screen whose output goes to a temporary file, so after the
// first frame curses sends only what it needs to get from one frame to the next. An attribute byte
// becomes a colour pair plus blink, with all pairs set up before any cell is drawn. After each
// update, the bytes added to the file become that frame's string. A failure before drawing leaves
// the frames empty and a message in the error.
constexpr int PcColours = 16;
constexpr int PcBackgrounds = 8;
constexpr std::uint8_t BrightBit = 0x08;
constexpr int BrightColours = 8;  // curses colours 8-15 are the bright ones

// The curses colour of a PC colour: ANSI order, the bright ones 8 above.
short CursesColour(std::uint8_t pcColour) {
    return static_cast<short>(AnsiColourOf(pcColour) +
                              ((pcColour & BrightBit) != 0 ? BrightColours : 0));
}

// Runs from 1 to 128, as pair 0 is curses' own default: foreground 7 on background 1 gives 1 + 7 +
// 16 = 24.
short PairOf(std::uint8_t attribute) {
    return static_cast<short>(1 + ForegroundOf(attribute) + PcColours * BackgroundOf(attribute));
}

// What the file holds from `from` on.
std::string ReadFrom(FILE* file, long from) {
    std::fflush(file);
    // The seek leaves the offset at the end and pread does not move it, so the next frame's output
    // is still appended.
    const long end = ::lseek(fileno(file), 0, SEEK_END);
    std::string bytes(static_cast<std::size_t>(end - from), '\0');
    const ssize_t read = ::pread(fileno(file), bytes.data(), bytes.size(), from);
    bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
    return bytes;
}

}  // namespace

CursesDrawing DrawWithCurses(const std::vector<ScreenImage>& frames, const char* terminalType) {
    CursesDrawing drawing;
    if (frames.empty()) {
        return drawing;
    }
    // Locale and size must be set before newterm, which reads them; a plain file has no window
    // size to ask for.
    std::setlocale(LC_ALL, "C.UTF-8");
    ::setenv("LINES", std::to_string(ScreenRows).c_str(), 1);
    ::setenv("COLUMNS", std::to_string(ScreenColumns).c_str(), 1);
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    if (out == nullptr || in == nullptr) {
        drawing.error = "cannot open the files for curses";
        return drawing;
    }
    SCREEN* screen = newterm(terminalType, out, in);
    if (screen == nullptr) {
        drawing.error = std::string("curses knows no terminal ") + terminalType;
        return drawing;
    }
    set_term(screen);
    typeahead(-1);  // nothing to wait for: every update is drawn whole
    // COLORS has its value only after start_color, so the order of these tests matters.
    if (!has_colors() || start_color() != OK || COLORS < PcColours) {
        drawing.error = "curses has too few colours";
    } else {
        for (int foreground = 0; foreground < PcColours; ++foreground) {
            for (int background = 0; background < PcBackgrounds; ++background) {
                const auto attribute = MakeAttribute(static_cast<std::uint8_t>(foreground),
                                                     static_cast<std::uint8_t>(background));
                init_pair(PairOf(attribute), CursesColour(ForegroundOf(attribute)),
                          CursesColour(BackgroundOf(attribute)));
            }
        }
        bkgd(' ' | COLOR_PAIR(PairOf(frames.front().At(1, 1).attribute)));
        long written = 0;
        for (const ScreenImage& frame : frames) {
            for (int row = 1; row <= ScreenRows; ++row) {
                for (int column = 1; column <= ScreenColumns; ++column) {
                    const Cell& cell = frame.At(column, row);
                    const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)),
                                             L'\0'};
                    cchar_t shown;
                    // Blink travels as an attribute because the pairs cover just the eight
                    // backgrounds.
                    setcchar(&shown, text, BlinkOf(cell.attribute) ? A_BLINK : A_NORMAL,
                             PairOf(cell.attribute), nullptr);
                    // The bottom-right cell is kept although the cursor cannot move on.
                    mvwadd_wch(stdscr, row - 1, column - 1, &shown);
                }
            }
            // Comes after the cells, since adding each one moves the cursor; frames count from 1,
            // curses from 0.
            wmove(stdscr, frame.cursorRow - 1, frame.cursorColumn - 1);
            wnoutrefresh(stdscr);
            doupdate();
            // If the first frame took 3000 bytes, the second is read from 3000 on.
            std::string bytes = ReadFrom(out, written);
            written += static_cast<long>(bytes.size());
            drawing.frames.push_back(std::move(bytes));
        }
    }
    // What endwin sends lands after the last read, so it belongs to no frame.
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
    return drawing;
}

}  // namespace videoklub
