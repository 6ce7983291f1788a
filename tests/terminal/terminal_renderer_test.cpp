#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/ansi_screen.h"
#include "support/screen_difference.h"
#include "support/terminfo_entries.h"
#include "terminal/glyph_table.h"

namespace videoklub {
namespace {

using test::AnsiScreen;

constexpr std::uint8_t WhiteOnBlue = MakeAttribute(7, 1);
constexpr std::uint8_t YellowOnBlue = MakeAttribute(14, 1);
constexpr TerminalAbilities Usual{Charset::Utf8, ColourDepth::Sixteen};

// The program's screen: blanks, white on blue; the cursor at 10,5.
ScreenImage BlueScreen() {
    ScreenImage screen;
    for (Cell& cell : screen.cells) {
        cell = Cell{' ', WhiteOnBlue};
    }
    screen.cursorColumn = 10;
    screen.cursorRow = 5;
    return screen;
}

std::string Frame(TerminalRenderer& renderer, const ScreenImage& screen) {
    std::string out;
    renderer.Render(screen, out);
    return out;
}

// Empty when the terminal shows the image: every cell in its colours, the cursor at the
// console's cursor and showing, auto-wrap off, no scroll region left set, nothing odd on the
// way; else what differs.
std::string Difference(const AnsiScreen& terminal, const ScreenImage& screen, Charset charset) {
    if (!terminal.Faults().empty()) {
        return "fault: " + terminal.Faults().front();
    }
    const std::string difference = test::ScreenDifference(terminal, screen, charset);
    if (!difference.empty()) {
        return difference;
    }
    if (!terminal.CursorVisible()) {
        return "cursor hidden";
    }
    if (terminal.AutoWrap()) {
        return "auto-wrap on";
    }
    if (terminal.ScrollRegionSet()) {
        return "scroll region left set";
    }
    return "";
}

int CellsWritten(const AnsiScreen& terminal) {
    int written = 0;
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            written += terminal.At(column, row).writes;
        }
    }
    return written;
}

// The first frame writes all 2000 cells, blanks as blanks in their colours, the bottom-right
// one too with auto-wrap off, and erases nothing: neither the terminal's own colours nor its
// way of erasing in the current ones decide what a cell shows.
TEST(TerminalRendererTest, FirstFrameWritesEveryCellAndErasesNothing) {
    ScreenImage screen = BlueScreen();
    screen.At(80, 25).character = 0xBC;  // the frame's bottom-right corner
    TerminalRenderer renderer(Usual);
    const std::string out = Frame(renderer, screen);

    std::string expected = "\x1b[?25l\x1b[?7l";  // cursor hidden, auto-wrap off
    expected += "\x1b[H\x1b[0;37;44m" + std::string(80, ' ');
    for (int row = 2; row <= 25; ++row) {
        expected += "\x1b[" + std::to_string(row) + "H" + std::string(80, ' ');
    }
    expected.replace(expected.size() - 1, 1, "\xe2\x95\x9d");  // ╝
    expected += "\x1b[5;10H\x1b[?25h";                         // cursor placed and shown
    EXPECT_EQ(out, expected);

    AnsiScreen terminal(ScreenColumns, ScreenRows);
    terminal.Feed(out);
    EXPECT_EQ(Difference(terminal, screen, Charset::Utf8), "");
    EXPECT_EQ(terminal.Erases(), 0);
    EXPECT_EQ(CellsWritten(terminal), 2000);
    for (const std::string_view erase : {"J", "K", "X", "\x1b[?1049", "\x1b[?47"}) {
        EXPECT_EQ(out.find(erase), std::string::npos) << erase;
    }
}

TEST(TerminalRendererTest, AnUnchangedFrameSendsNothing) {
    TerminalRenderer renderer(Usual);
    ScreenImage screen = BlueScreen();
    Frame(renderer, screen);
    EXPECT_EQ(Frame(renderer, screen), "");
    screen.At(3, 3).character = 'x';
    screen.cursorColumn = 4;
    EXPECT_NE(Frame(renderer, screen), "");
    EXPECT_EQ(Frame(renderer, screen), "");
}

// After a first frame of the blue screen (cursor at 10,5, the terminal in white on blue), a
// change sends one move, the cell, and the cursor put back; the cursor is hidden meanwhile
// only when it has to jump about.
TEST(TerminalRendererTest, ChangedCellsSendOnlyThemselves) {
    using Change = std::function<void(ScreenImage&)>;
    struct Case {
        const char* name;
        Change before;  // how the first frame differs from the blue screen
        Change change;  // the change drawn by the second frame
        std::string expected;
    };
    const Change nothing = [](ScreenImage&) {};
    const Case cases[] = {
        {"one character", nothing, [](ScreenImage& s) { s.At(40, 12).character = 'x'; },
         "\x1b[?25l\x1b[12;40Hx\x1b[5;10H\x1b[?25h"},
        {"one character in another colour", nothing,
         [](ScreenImage& s) {
             s.At(40, 12) = Cell{'x', YellowOnBlue};
         },
         "\x1b[?25l\x1b[12;40H\x1b[93mx\x1b[5;10H\x1b[?25h"},
        {"a blank in other colours", nothing,
         [](ScreenImage& s) {
             s.At(40, 12) = Cell{' ', MakeAttribute(0, 7)};
         },
         "\x1b[?25l\x1b[12;40H\x1b[30;47m \x1b[5;10H\x1b[?25h"},
        {"the bottom-right cell", nothing, [](ScreenImage& s) { s.At(80, 25).character = 0xBC; },
         "\x1b[?25l\x1b[25;80H\xe2\x95\x9d\x1b[5;10H\x1b[?25h"},
        {"the cursor ends after the cell", nothing,
         [](ScreenImage& s) {
             s.At(40, 12).character = 'x';
             s.cursorColumn = 41;
             s.cursorRow = 12;
         },
         "\x1b[?25l\x1b[12;40Hx\x1b[?25h"},
        {"typed at the cursor", nothing,
         [](ScreenImage& s) {
             s.At(10, 5).character = 'x';
             s.cursorColumn = 11;
         },
         "x"},
        {"two cells with a short gap", nothing,
         [](ScreenImage& s) {
             s.At(40, 12).character = 'a';
             s.At(43, 12).character = 'b';
         },
         "\x1b[?25l\x1b[12;40Ha  b\x1b[5;10H\x1b[?25h"},  // the gap is cheaper written again
        {"two cells with a long gap", nothing,
         [](ScreenImage& s) {
             s.At(40, 12).character = 'a';
             s.At(50, 12).character = 'b';
         },
         "\x1b[?25l\x1b[12;40Ha\x1b[9Cb\x1b[5;10H\x1b[?25h"},  // a move is cheaper
        {"a gap in other colours",
         [](ScreenImage& s) {
             s.At(41, 12) = Cell{'-', YellowOnBlue};
         },
         [](ScreenImage& s) {
             s.At(40, 12).character = 'a';
             s.At(43, 12).character = 'b';
         },
         // The blanks after the yellow cell were drawn in yellow: a blank shows only its
         // background.
         "\x1b[?25l\x1b[12;40H\x1b[22;37ma\x1b[2Cb\x1b[5;10H\x1b[?25h"},
        {"the cursor alone to column 1", nothing, [](ScreenImage& s) { s.cursorColumn = 1; }, "\r"},
        {"the cursor alone two cells on", nothing, [](ScreenImage& s) { s.cursorColumn = 12; },
         "  "},
        {"the cursor alone to another row", nothing, [](ScreenImage& s) { s.cursorRow = 8; },
         "\x1b[8;10H"},
        {"the cursor alone elsewhere", nothing,
         [](ScreenImage& s) {
             s.cursorColumn = 30;
             s.cursorRow = 20;
         },
         "\x1b[20;30H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenImage screen = BlueScreen();
        c.before(screen);
        TerminalRenderer renderer(Usual);
        AnsiScreen terminal(ScreenColumns, ScreenRows);
        terminal.Feed(Frame(renderer, screen));
        c.change(screen);
        const std::string out = Frame(renderer, screen);
        EXPECT_EQ(out, c.expected);
        terminal.Feed(out);
        EXPECT_EQ(Difference(terminal, screen, Charset::Utf8), "");
    }
}

TerminalAbilities AbilitiesOf(const TerminfoEntry& entry) {
    return TerminalAbilities{Charset::Utf8, ColourDepth::Sixteen, DrawingAbilitiesOf(entry)};
}

// The blue screen with every row full of text of its own.
ScreenImage FullRows() {
    ScreenImage screen = BlueScreen();
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            screen.At(column, row).character = static_cast<std::uint8_t>('A' + (row + column) % 26);
        }
    }
    return screen;
}

// Rows `top` to `bottom` shifted by `shift` rows (down when positive), the rows they leave
// blank.
ScreenImage Shifted(const ScreenImage& before, int top, int bottom, int shift) {
    ScreenImage after = before;
    for (int row = top; row <= bottom; ++row) {
        const int from = row - shift;
        for (int column = 1; column <= ScreenColumns; ++column) {
            after.At(column, row) =
                from >= top && from <= bottom ? before.At(column, from) : Cell{' ', WhiteOnBlue};
        }
    }
    return after;
}

// Rows that moved together are moved by the terminal, once, at the top, at the bottom and
// inside the screen, up and down, on every terminal that can: for fewer bytes than drawing
// them, and showing the same.
TEST(TerminalRendererTest, RowsThatMovedAsABlockAreMovedByTheTerminal) {
    struct Case {
        const char* name;
        int top, bottom, shift;
    };
    const Case cases[] = {
        {"up at the top", 1, 12, -3},       {"down at the top", 1, 12, 3},
        {"up at the bottom", 14, 25, -2},   {"down at the bottom", 14, 25, 2},
        {"up inside", 6, 18, -4},           {"down inside", 6, 18, 1},
        {"the whole screen up", 1, 25, -1}, {"the whole screen down", 1, 25, 5},
    };
    for (const test::NamedTerminfoEntry& terminalType : test::KnownTerminfoEntries()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(terminalType.name + ": " + c.name);
            const ScreenImage before = FullRows();
            const ScreenImage after = Shifted(before, c.top, c.bottom, c.shift);
            TerminalRenderer renderer(AbilitiesOf(terminalType.entry));
            AnsiScreen terminal(ScreenColumns, ScreenRows,
                                {.backgroundColourErase = terminalType.entry.backColorErase});
            terminal.Feed(Frame(renderer, before));
            const int scrollsBefore = terminal.Scrolls();
            const std::string out = Frame(renderer, after);
            terminal.Feed(out);
            EXPECT_EQ(Difference(terminal, after, Charset::Utf8), "");
            // One block move: a line feed or reverse index scrolls one row at a time.
            const int scrolls = terminal.Scrolls() - scrollsBefore;
            EXPECT_GE(scrolls, 1);
            EXPECT_LE(scrolls, std::abs(c.shift));

            TerminalRenderer drawing(Usual);
            Frame(drawing, before);
            EXPECT_LT(out.size(), Frame(drawing, after).size());
        }
    }
}

// A run of blanks in a background of its own is erased, to the end of the row or for its
// length, where the terminal erases in the current background; elsewhere it is written. The
// small terminal shows the difference: the same bytes on a terminal that erases in its own
// colours would leave the wrong background.
TEST(TerminalRendererTest, BlankRunsAreErasedInTheirBackgroundOnlyWhereTheTerminalErasesSo) {
    constexpr std::uint8_t BlackOnGrey = MakeAttribute(0, 7);
    ScreenImage before = BlueScreen();
    for (int column = 1; column <= ScreenColumns; ++column) {
        before.At(column, 10).character = 'x';
        before.At(column, 12).character = 'y';
    }
    ScreenImage after = before;
    for (int column = 11; column <= ScreenColumns; ++column) {
        after.At(column, 10) = Cell{' ', BlackOnGrey};  // to the end of the row
    }
    for (int column = 20; column < 60; ++column) {
        after.At(column, 12) = Cell{' ', BlackOnGrey};  // inside the row
    }
    for (const test::NamedTerminfoEntry& terminalType : test::KnownTerminfoEntries()) {
        SCOPED_TRACE(terminalType.name);
        const bool bce = terminalType.entry.backColorErase;
        TerminalRenderer renderer(AbilitiesOf(terminalType.entry));
        AnsiScreen terminal(ScreenColumns, ScreenRows, {.backgroundColourErase = bce});
        AnsiScreen otherTerminal(ScreenColumns, ScreenRows, {.backgroundColourErase = !bce});
        const std::string first = Frame(renderer, before);
        terminal.Feed(first);
        otherTerminal.Feed(first);
        const std::string out = Frame(renderer, after);
        terminal.Feed(out);
        otherTerminal.Feed(out);
        EXPECT_EQ(Difference(terminal, after, Charset::Utf8), "");
        const bool ech = !terminalType.entry.eraseChars.empty();
        const bool rep = !terminalType.entry.repeatChar.empty();
        EXPECT_EQ(out.find("\x1b[K") != std::string::npos, bce);
        // Inside the row a repeated blank, where the terminal has it, needs no move after it.
        EXPECT_EQ(out.find("\x1b[40X") != std::string::npos, bce && ech && !rep);
        EXPECT_EQ(out.find(" \x1b[39b") != std::string::npos, rep);
        EXPECT_EQ(Difference(otherTerminal, after, Charset::Utf8).empty(), !bce) << out;
    }
}

TEST(TerminalRendererTest, InvalidateRepaintsWhole) {
    ScreenImage first = BlueScreen();
    ScreenImage second = BlueScreen();
    second.At(1, 1) = Cell{0xC9, YellowOnBlue};
    second.At(5, 20).character = 'z';
    second.cursorColumn = 70;

    TerminalRenderer fresh(Usual);
    const std::string whole = Frame(fresh, second);

    TerminalRenderer renderer(Usual);
    AnsiScreen terminal(ScreenColumns, ScreenRows);
    terminal.Feed(Frame(renderer, first));
    terminal.Feed(Frame(renderer, second));
    renderer.Invalidate();
    terminal.ClearWriteCounts();
    const std::string again = Frame(renderer, second);
    EXPECT_EQ(again, whole);
    terminal.Feed(again);
    EXPECT_EQ(CellsWritten(terminal), 2000);
    EXPECT_EQ(Difference(terminal, second, Charset::Utf8), "");
}

TEST(TerminalRendererTest, RestoreGivesBackColoursAutoWrapAndTheCursor) {
    // Colours reset, auto-wrap on, cursor shown; the content and the cursor's place stay.
    EXPECT_EQ(TerminalRenderer::RestoreSequence(), "\x1b[0m\x1b[?7h\x1b[?25h");
}

TEST(TerminalRendererTest, TooSmallTerminalGetsAMessageThatFits) {
    struct Case {
        int columns, rows;
    };
    for (const Case c : {Case{40, 10}, Case{79, 25}, Case{20, 3}}) {
        SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows);
        TerminalRenderer renderer(Usual);
        AnsiScreen small(c.columns, c.rows);
        std::string out;
        renderer.RenderTooSmall(c.columns, c.rows, out);
        small.Feed(out);
        EXPECT_TRUE(small.Faults().empty()) << small.Faults().front();
        std::string text;
        for (int row = 1; row <= c.rows; ++row) {
            std::string line;
            for (int column = 1; column <= c.columns; ++column) {
                EXPECT_LE(small.At(column, row).writes, 1);
                line += static_cast<char>(small.At(column, row).glyph);
            }
            line.erase(line.find_last_not_of(' ') + 1);
            text += line.empty() ? "" : (text.empty() ? "" : " ") + line;
        }
        const std::string message =
            "Prozor terminala je premali. Potrebno je najmanje 80 kolona i 25 redova. Sada: "
            "kolona " +
            std::to_string(c.columns) + ", redova " + std::to_string(c.rows) +
            ". Povecajte prozor.";
        if (c.rows >= 10) {
            EXPECT_EQ(text, message);
        } else {
            EXPECT_EQ(message.rfind(text, 0), 0u) << text;  // as much as fits
        }
        // Once the terminal is large enough again the next frame repaints whole.
        AnsiScreen large(ScreenColumns, ScreenRows);
        large.Feed(Frame(renderer, BlueScreen()));
        EXPECT_EQ(CellsWritten(large), 2000);
        EXPECT_EQ(Difference(large, BlueScreen(), Charset::Utf8), "");
    }
}

// The first sequence of the bytes that the terminal's drawing abilities do not allow; empty
// when there is none.
std::string UnpromisedSequence(std::string_view bytes, const DrawingAbilities& drawing) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char byte = bytes[at];
        if (byte == '\r' && !drawing.carriageReturn) {
            return "CR";
        }
        if (byte == '\n' && !drawing.lineFeed && !drawing.index) {
            return "LF";
        }
        if (byte == '\b' && !drawing.backspace) {
            return "BS";
        }
        if (byte != '\x1b' || at + 1 >= bytes.size()) {
            continue;
        }
        if (bytes[at + 1] == 'M') {
            if (!drawing.reverseIndex) {
                return "RI";
            }
            continue;
        }
        std::size_t end = at + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) {
            ++end;
        }
        const bool privateMode = at + 2 < bytes.size() && bytes[at + 2] == '?';
        const char final = end < bytes.size() ? bytes[end] : '\0';
        const bool bce = drawing.backgroundColourErase;
        const std::pair<char, bool> allowed[] = {
            {'H', true},
            {'m', true},
            {'A', drawing.cursorUp},
            {'B', drawing.cursorDown},
            {'C', drawing.cursorForward},
            {'D', drawing.cursorBackward},
            {'G', drawing.columnAddress},
            {'d', drawing.rowAddress},
            {'K', drawing.eraseLine && bce},
            {'J', drawing.eraseBelow && bce},
            {'X', drawing.eraseCharacters && bce},
            {'b', drawing.repeatCharacter},
            {'r', drawing.scrollRegion},
            {'S', drawing.scrollUp && drawing.scrollRegion},
            {'T', drawing.scrollDown && drawing.scrollRegion},
            {'L', drawing.insertLines},
            {'M', drawing.deleteLines},
        };
        bool ok = privateMode;
        for (const auto& [known, promised] : allowed) {
            ok = ok || (final == known && promised);
        }
        if (!ok) {
            return std::string(bytes.substr(at + 1, end - at));
        }
        at = end;
    }
    return "";
}

struct Terminal {
    std::string name;
    TerminalAbilities abilities;
};

// The terminals the random frames are drawn on: without a terminfo entry, each known entry,
// and the xterm entry less each of its capabilities in turn; each at both colour depths and
// in both character sets for the first two.
std::vector<Terminal> Terminals() {
    std::vector<Terminal> terminals;
    for (const Charset charset : {Charset::Utf8, Charset::Ascii}) {
        for (const ColourDepth colours : {ColourDepth::Sixteen, ColourDepth::EightWithBold}) {
            terminals.push_back({"no entry", {charset, colours, BasicDrawing}});
            terminals.push_back(
                {"xterm-256color", {charset, colours, DrawingAbilitiesOf(test::XtermEntry())}});
        }
    }
    for (const test::NamedTerminfoEntry& named : test::KnownTerminfoEntries()) {
        terminals.push_back(
            {named.name, {Charset::Utf8, ColourDepth::Sixteen, DrawingAbilitiesOf(named.entry)}});
    }
    TerminfoEntry xterm = test::XtermEntry();
    std::string* const strings[] = {&xterm.carriageReturn, &xterm.cursorDown,
                                    &xterm.cursorLeft,     &xterm.parmRightCursor,
                                    &xterm.parmLeftCursor, &xterm.parmUpCursor,
                                    &xterm.parmDownCursor, &xterm.columnAddress,
                                    &xterm.rowAddress,     &xterm.clrEol,
                                    &xterm.clrEos,         &xterm.eraseChars,
                                    &xterm.repeatChar,     &xterm.changeScrollRegion,
                                    &xterm.parmIndex,      &xterm.parmRindex,
                                    &xterm.parmInsertLine, &xterm.parmDeleteLine,
                                    &xterm.scrollForward,  &xterm.scrollReverse};
    for (std::string* const capability : strings) {
        const std::string kept = *capability;
        capability->clear();
        terminals.push_back(
            {"xterm-256color without " + std::to_string(capability - &xterm.carriageReturn),
             {Charset::Utf8, ColourDepth::Sixteen, DrawingAbilitiesOf(xterm)}});
        *capability = kept;
    }
    xterm.backColorErase = false;
    terminals.push_back({"xterm-256color without bce",
                         {Charset::Utf8, ColourDepth::Sixteen, DrawingAbilitiesOf(xterm)}});
    return terminals;
}

// Many frames of random changes, drawn one after the other, each leave the terminal showing
// exactly the image and use no sequence the terminal lacks, on every terminal above.
TEST(TerminalRendererTest, EveryFrameLeavesTheTerminalShowingTheImage) {
    for (const Terminal& terminalType : Terminals()) {
        const TerminalAbilities& abilities = terminalType.abilities;
        SCOPED_TRACE(::testing::Message()
                     << terminalType.name << " utf8 " << (abilities.charset == Charset::Utf8)
                     << " sixteen " << (abilities.colours == ColourDepth::Sixteen));
        std::mt19937 random(1982);
        const auto pick = [&random](int below) {
            return static_cast<int>(random() % static_cast<unsigned>(below));
        };
        const std::uint8_t palette[] = {WhiteOnBlue, YellowOnBlue, MakeAttribute(15, 1),
                                        MakeAttribute(0, 7), MakeAttribute(4, 1, true)};
        const auto attribute = [&] {
            return pick(4) == 0 ? static_cast<std::uint8_t>(pick(256)) : palette[pick(5)];
        };
        const auto character = [&] {
            const std::uint8_t common[] = {' ', ' ', ' ', 0xCD, 0xBA, 'A', 'x'};
            return pick(2) == 0 ? static_cast<std::uint8_t>(pick(256)) : common[pick(7)];
        };
        TerminalRenderer renderer(abilities);
        AnsiScreen terminal(ScreenColumns, ScreenRows,
                            {.backgroundColourErase = abilities.drawing.backgroundColourErase});
        ScreenImage screen = BlueScreen();
        for (int frame = 0; frame < 400; ++frame) {
            const ScreenImage before = screen;
            bool invalidated = false;
            switch (pick(11)) {
                case 0:
                    break;  // nothing changes
                case 1:
                case 2:
                    for (int n = 1 + pick(8); n > 0; --n) {
                        screen.At(1 + pick(80), 1 + pick(25)) = Cell{character(), attribute()};
                    }
                    break;
                case 3: {  // a line of text
                    const int row = 1 + pick(25);
                    const std::uint8_t colours = attribute();
                    for (int column = 1 + pick(80); column <= 80 && pick(20) != 0; ++column) {
                        screen.At(column, row) = Cell{character(), colours};
                    }
                    break;
                }
                case 4: {  // a window scrolls up one row
                    const int top = 1 + pick(24);
                    for (int row = top; row < 25; ++row) {
                        for (int column = 2; column < 80; ++column) {
                            screen.At(column, row) = screen.At(column, row + 1);
                        }
                    }
                    break;
                }
                case 5:
                case 6: {  // whole rows move up or down as a block, maybe to the top or bottom
                    int top = pick(3) == 0 ? 1 : 1 + pick(25);
                    int bottom = pick(3) == 0 ? 25 : 1 + pick(25);
                    if (top > bottom) {
                        std::swap(top, bottom);
                    }
                    const int count = 1 + pick(std::max(1, (bottom - top) / 2 + 1));
                    if (count > bottom - top) {
                        break;
                    }
                    const ScreenImage old = screen;
                    const Cell filler{' ', attribute()};
                    for (int row = top; row <= bottom; ++row) {
                        const int from = frame % 2 == 0 ? row + count : row - count;
                        for (int column = 1; column <= 80; ++column) {
                            screen.At(column, row) =
                                from >= top && from <= bottom ? old.At(column, from) : filler;
                        }
                    }
                    if (pick(2) == 0) {  // and a little changes among them
                        screen.At(1 + pick(80), top + pick(bottom - top + 1)) =
                            Cell{character(), attribute()};
                    }
                    break;
                }
                case 7: {  // a run of blanks in some background, maybe to the end of the row
                    const int row = 1 + pick(25);
                    const int from = 1 + pick(80);
                    const int to = pick(2) == 0 ? 80 : std::min(80, from + pick(30));
                    const Cell blank{' ', attribute()};
                    for (int column = from; column <= to; ++column) {
                        screen.At(column, row) = blank;
                    }
                    break;
                }
                case 8: {  // a run of one glyph, as a box line
                    const int row = 1 + pick(25);
                    const int from = 1 + pick(80);
                    const Cell line{character(), attribute()};
                    for (int column = from; column <= std::min(80, from + pick(50)); ++column) {
                        screen.At(column, row) = line;
                    }
                    break;
                }
                case 9:
                    renderer.Invalidate();
                    invalidated = true;
                    break;
                default:
                    break;
            }
            if (pick(2) == 0) {
                screen.cursorColumn = pick(3) == 0 ? 1 + pick(80) : screen.cursorColumn + 1;
                screen.cursorRow = pick(5) == 0 ? 1 + pick(25) : screen.cursorRow;
                screen.cursorColumn = std::min(screen.cursorColumn, 80);
            }
            const std::string out = Frame(renderer, screen);
            if (screen == before && !invalidated && !out.empty()) {
                ADD_FAILURE() << "frame " << frame << " changed nothing but sent bytes";
                return;
            }
            terminal.ClearWriteCounts();
            terminal.Feed(out);
            const std::string difference = Difference(terminal, screen, abilities.charset);
            const std::string unpromised = UnpromisedSequence(out, abilities.drawing);
            if (!difference.empty() || !unpromised.empty() ||
                (invalidated && CellsWritten(terminal) + terminal.Erases() == 0)) {
                ADD_FAILURE() << "frame " << frame << ": " << difference << ", unpromised "
                              << ::testing::PrintToString(out) << " " << unpromised << ", "
                              << CellsWritten(terminal) << " cells written";
                return;
            }
        }
        // The frames made the renderer use what the terminal has.
        const DrawingAbilities& drawing = abilities.drawing;
        EXPECT_EQ(terminal.Erases() > 0,
                  drawing.backgroundColourErase && (drawing.eraseLine || drawing.eraseCharacters));
        EXPECT_EQ(terminal.Repeats() > 0, drawing.repeatCharacter);
        if (drawing.insertLines || drawing.deleteLines || drawing.scrollRegion) {
            EXPECT_GT(terminal.Scrolls(), 0);
        }
    }
}

}  // namespace
}  // namespace videoklub
