// A small terminal for the renderer's tests and the drawing benchmark: it reads the bytes
// written to it and keeps what a terminal would show, each cell as a Unicode character, the PC
// attribute it was drawn in and its background. It carries out the sequences of the xterm
// family that a frame may hold (cursor moves, colours, erases, scroll regions, scrolls,
// inserted and deleted lines and characters, repeats) and erases, scrolls and inserts either in
// the current background or in the terminal's own colours, as the terminal it stands for does.
// Strict, it notes as a fault anything the program should never send, so a test sees at once
// when a frame sends more than it should; lenient, it takes what a curses library sends too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace videoklub::test {

struct ShownCell {
    char32_t glyph = U' ';
    // The PC attribute the cell was drawn in; -1 when drawn (or erased) in a colour of the
    // terminal's own, which no PC attribute names.
    int attribute = -1;
    // The PC background colour 0-7 the cell shows; -1 the terminal's own.
    int background = -1;
    // How often the cell was written since the counts were last cleared.
    int writes = 0;
};

struct AnsiScreenOptions {
    // Erases, scrolls and inserted lines blank in the current background (bce); otherwise
    // in the terminal's own colours.
    bool backgroundColourErase = false;
    // Faults for what the program must never send: control bytes and sequences other than its
    // own, colour changes that change nothing, text written after a move while the cursor
    // shows, a scroll by writing past the bottom-right corner.
    bool strict = true;
};

class AnsiScreen {
  public:
    AnsiScreen(int columns, int rows, AnsiScreenOptions options = {});

    // Interprets the bytes of one frame.
    void Feed(std::string_view bytes);

    const ShownCell& At(int column, int row) const;
    int CursorColumn() const { return column_; }
    int CursorRow() const { return row_; }
    bool CursorVisible() const { return cursorVisible_; }
    bool AutoWrap() const { return autoWrap_; }
    // Whether a scroll region other than the whole screen is set.
    bool ScrollRegionSet() const { return top_ != 1 || bottom_ != rows_; }
    // Erase sequences seen (ED, EL, ECH).
    int Erases() const { return erases_; }
    // Block moves seen (SU, SD, IL, DL, and LF or RI that scrolled).
    int Scrolls() const { return scrolls_; }
    // Repeats seen (REP).
    int Repeats() const { return repeats_; }
    // Switches to or from the alternate screen.
    int AlternateScreenSwitches() const { return alternateSwitches_; }
    const std::vector<std::string>& Faults() const { return faults_; }
    void ClearWriteCounts();

  private:
    struct Colours {
        int foreground = -1;  // ANSI 0-7, -1 the terminal's own
        int background = -1;
        bool intense = false;
        bool brightColour = false;  // 90-97 read as colours of their own
        bool blink = false;
        bool operator==(const Colours&) const = default;
    };

    void Take(std::uint8_t byte);
    void Escape(std::uint8_t final);
    void Control(std::string_view parameters, char final);
    void PrivateMode(std::string_view parameters, char final);
    void SelectGraphicRendition(const std::vector<int>& parameters);
    void Put(char32_t glyph);
    void Move(int column, int row);
    void LineFeed();
    void ReverseIndex();
    // Moves rows `top` to `bottom` up (count > 0) or down (count < 0), blanks coming in.
    void ScrollRows(int top, int bottom, int count);
    void EraseCells(int column, int row, int count);
    void Fault(std::string what);
    void Lenient(std::string_view what);
    int AttributeNow() const;
    ShownCell ErasedCell() const;
    ShownCell& CellAt(int column, int row);

    int columns_;
    int rows_;
    AnsiScreenOptions options_;
    std::vector<ShownCell> cells_;
    int column_ = 1;
    int row_ = 1;
    int top_ = 1;
    int bottom_ = 1;
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
    bool autoWrap_ = true;
    bool insertMode_ = false;
    bool movedThisFrame_ = false;
    Colours colours_;
    // The last glyph written, for REP; 0 when the byte before was no glyph.
    char32_t lastGlyph_ = 0;
    int savedColumn_ = 1;
    int savedRow_ = 1;
    int erases_ = 0;
    int scrolls_ = 0;
    int repeats_ = 0;
    int alternateSwitches_ = 0;
    std::vector<std::string> faults_;

    // The sequence or UTF-8 character being read.
    enum class State { Ground, Escape, Charset, Csi, Utf8 } state_ = State::Ground;
    std::string sequence_;
    char32_t codePoint_ = 0;
    int continuationBytesLeft_ = 0;
};

}  // namespace videoklub::test
