// Turns screen images into the bytes a terminal needs to show them: only the cells that
// changed since the last frame, colours only when they change, the cursor hidden while it
// moves about and then put where the console's cursor is. Pure: it only builds bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen_image.h"
#include "terminal/terminal_abilities.h"

namespace videoklub {

class TerminalRenderer {
  public:
    explicit TerminalRenderer(TerminalAbilities abilities);

    // Appends to `out` the bytes that turn what the terminal shows into `screen`. The first
    // frame, and the first after Invalidate or RenderTooSmall, repaints the whole screen: it
    // turns auto-wrap off and writes all 80x25 cells, blanks included, in their colours, and
    // erases nothing (cells of a larger terminal beyond the screen are left as they are). Later
    // frames send only the cells that differ from the last frame, and an unchanged frame
    // appends nothing. A frame that moves the cursor about hides it while drawing and shows
    // it again at the end, where the console's cursor is. The screen stands at the terminal's
    // top-left; the terminal must be at least 80x25.
    void Render(const ScreenImage& screen, std::string& out);

    // Forgets what the terminal shows, so that the next frame repaints whole (after a resize,
    // a resume, or anything else that may have disturbed the terminal).
    void Invalidate();

    // Appends the message shown instead of the screen on a terminal of `columns` x `rows`
    // (smaller than the screen): what size is needed and what there is now, in lines that fit
    // the width. The next frame repaints whole.
    void RenderTooSmall(int columns, int rows, std::string& out);

    // The bytes that give the terminal back its usual modes: colours reset, auto-wrap on,
    // cursor shown. They leave the terminal's content and the cursor's place alone.
    static std::string_view RestoreSequence();

  private:
    bool Changed(const ScreenImage& screen, int column, int row) const;
    void MoveTo(const ScreenImage& screen, int column, int row, std::string& out);
    void WriteCell(const Cell& cell, int column, std::string& out);
    bool CanRewriteGap(const ScreenImage& screen, int row, int fromColumn, int toColumn,
                       std::size_t limit, std::size_t& cost) const;

    TerminalAbilities abilities_;
    // What the terminal shows; empty when unknown.
    std::optional<ScreenImage> shown_;
    // The terminal's current colours; empty when unknown.
    std::optional<std::uint8_t> attribute_;
    // Where the terminal's cursor stands; 0 when unknown.
    int cursorColumn_ = 0;
    int cursorRow_ = 0;
    // Moves made in the frame being built.
    int moves_ = 0;
};

}  // namespace videoklub
