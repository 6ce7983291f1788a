// Turns screen images into the bytes a terminal needs to show them: only the cells that
// changed since the last frame, rows that moved as a block moved by the terminal itself,
// blank runs erased and repeated glyphs repeated where the terminal can, colours only when
// they change, each cursor move the cheapest the terminal has, the cursor hidden while it
// moves about and then put where the console's cursor is. Pure: it only builds bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_image.h"
#include "terminal/block_moves.h"
#include "terminal/cursor_moves.h"
#include "terminal/frame_bytes.h"
#include "terminal/glyph_table.h"
#include "terminal/terminal_abilities.h"

namespace videoklub {

class TerminalRenderer {
  public:
    explicit TerminalRenderer(TerminalAbilities abilities);

    // Appends to `out` the bytes that turn what the terminal shows into `screen`. The first
    // frame, and the first after Invalidate or RenderTooSmall, repaints the whole screen: it
    // turns auto-wrap off and draws all 80x25 cells in their colours, writing them or, where
    // the terminal erases in the current background, erasing blank runs (cells of a larger
    // terminal beyond the screen are left as they are). Later frames send only what turns the
    // last frame into this one, and an unchanged frame appends nothing. A blank shows only its
    // background, so a blank is drawn in any foreground. A frame that moves the cursor about
    // hides it while drawing and shows it again at the end, where the console's cursor is; a
    // scroll region set for a block move is reset within the frame. The screen stands at the
    // terminal's top-left; the terminal must be at least 80x25.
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
    // Rows that moved (block_moves.h chooses the moves, these make them).
    void MoveBlocks(const ScreenImage& screen);
    void MoveBlock(const ScreenImage& screen, const BlockMove& move);
    std::uint8_t BlankAttribute(const ScreenImage& screen, int row) const;
    bool RowDiffers(const ScreenImage& screen, int row) const;

    // Drawing the cells that changed.
    void EraseBlankBottom(const ScreenImage& screen);
    void DrawRow(const ScreenImage& screen, int row);
    int DrawRun(const Cell* cells, const Cell* shown, int at, bool forced);
    // The cursor moved as cursor_moves.h chooses.
    void MoveTo(const ScreenImage& screen, int column, int row);
    void MoveToRow(const ScreenImage& screen, int row);
    void PutGlyphs(const Cell* cells, int fromColumn, int toColumn);
    void SetColours(std::uint8_t attribute);
    void SetBackground(std::uint8_t attribute);
    void PutCell(const Cell& cell);
    void WriteCell(const Cell& cell);
    bool ErasesInBackground() const;

    TerminalAbilities abilities_;
    DrawingAbilities drawing_;
    bool canMoveBlocks_;
    GlyphSet glyphs_;
    // The bytes whose runs DrawRun weighs: repeated, or erased where they are blanks.
    std::array<bool, 256> runs_{};
    // What the terminal shows (valid while known_).
    ShownScreen shown_;
    bool known_ = false;
    // Rows of the frame being drawn that differ from what the terminal shows there.
    std::array<bool, ScreenRows> differs_{};
    // The terminal's current colours (a PC attribute); NoAttribute when unknown.
    int attribute_ = NoAttribute;
    std::string colourChange_;
    // Where the terminal's cursor stands; 0 when unknown.
    int cursorColumn_ = 0;
    int cursorRow_ = 0;
    // Whether the frame being built moved the cursor other than by writing.
    bool moved_ = false;
    // Whether it wrote text after such a move, which the operator must not see happen.
    bool textAfterMove_ = false;
    // The bytes of the frame being built.
    FrameBytes frame_;
};

}  // namespace videoklub
