// A terminal for tests: keys come from a script, the date is fixed, waits are recorded and take
// no time, and one timeline keeps the screen the operator saw at each key wait and each delay.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace videoklub::test {

// What the operator saw while the program waited: for a key, or for a delay of that length.
struct Shown {
    ScreenImage screen;
    bool delay = false;
    std::uint16_t delayMs = 0;
};

class ScriptedTerminal : public Terminal {
  public:
    // Keys the operator types one by one, each after the program has shown its screen. A zero
    // byte and the byte after it are one key without a character of its own (0, scan code); a
    // Ctrl-C (byte 3) is the break, as at the real keyboard. Keys() writes them readably.
    ScriptedTerminal& Type(std::string_view characters);
    // Keys typed ahead: the program takes them without showing the screens in between.
    ScriptedTerminal& TypeAhead(std::string_view characters);
    // A key without a character of its own (0 and its scan code).
    ScriptedTerminal& TypeExtended(std::uint8_t scanCode);
    // Keys as the key decoder gives them (letters kept as two plain letters, refused
    // characters), each typed after the program has shown its screen.
    ScriptedTerminal& TypeKeys(const std::vector<Key>& keys);
    // Ctrl-Break once the keys scripted before it have been read.
    ScriptedTerminal& Break();

    void Show(const ScreenImage& screen) override { shown.push_back(screen); }
    std::optional<Key> PollKey() override;
    std::optional<Key> WaitKey() override;
    void Wait(std::uint16_t milliseconds) override;
    CalendarDate Today() override { return today; }
    bool BreakPending() override { return broken_; }
    void Bell() override { ++bells; }

    bool ScriptDone() const { return script_.empty(); }

    CalendarDate today{2026, 12, 22, 2};
    // Every image shown, in order.
    std::vector<ScreenImage> shown;
    // The lengths of the delays, in order.
    std::vector<std::uint16_t> waits;
    // How often the bell rang.
    int bells = 0;
    // One entry at every key the program waited for and at every delay, in order.
    std::vector<Shown> timeline;

    struct Step {
        Key key;
        bool typedAhead = false;
        bool isBreak = false;
    };

  private:
    // The break comes when the program asks for the key scripted after it.
    bool TakeBreak();

    std::deque<Step> script_;
    bool broken_ = false;
};

// The text of one screen row (1-based), each cell's byte as one char.
std::string RowText(const ScreenImage& screen, int row);
// `length` cells of a row from a column (both 1-based).
std::string TextAt(const ScreenImage& screen, int column, int row, int length);
// The code-page-437 bytes of a text written in UTF-8, box glyphs included, such as "╔══╗".
std::string Cp437(std::string_view utf8);

// The first screen of the timeline on which the text (UTF-8) stands at the screen column and
// row, or nullptr.
const ScreenImage* FirstScreenShowing(const std::vector<Shown>& timeline, int column, int row,
                                      std::string_view text);
// How many key waits of the timeline had the cursor at the screen column and row.
int WaitsWithCursorAt(const std::vector<Shown>& timeline, int column, int row);

}  // namespace videoklub::test
