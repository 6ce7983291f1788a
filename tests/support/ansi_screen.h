// A small terminal for the renderer's tests: it reads the bytes written to it and keeps what a
// terminal would show, each cell as a Unicode character and the PC attribute it was drawn in.
// It knows only the few sequences a frame may hold and notes anything else as a fault, so a
// test sees at once when a frame sends more than it should.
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
    // How often the cell was written since the counts were last cleared.
    int writes = 0;
};

class AnsiScreen {
  public:
    AnsiScreen(int columns, int rows);

    // Interprets the bytes of one frame. Text written after the cursor was moved in the same
    // frame while the cursor shows is a fault: the operator would see it jump about.
    void Feed(std::string_view bytes);

    const ShownCell& At(int column, int row) const;
    int CursorColumn() const { return column_; }
    int CursorRow() const { return row_; }
    bool CursorVisible() const { return cursorVisible_; }
    bool AutoWrap() const { return autoWrap_; }
    // Erase sequences seen (ED, EL, ECH).
    int Erases() const { return erases_; }
    const std::vector<std::string>& Faults() const { return faults_; }
    void ClearWriteCounts();

  private:
    struct Colours {
        int foreground = -1;  // ANSI 0-7, -1 the terminal's own
        int background = -1;
        bool intense = false;
        bool blink = false;
        bool operator==(const Colours&) const = default;
    };

    void Take(std::uint8_t byte);
    void Control(std::string_view parameters, char final);
    void SelectGraphicRendition(const std::vector<int>& parameters);
    void Put(char32_t glyph);
    void Move(int column, int row);
    void Fault(std::string what);
    int AttributeNow() const;

    int columns_;
    int rows_;
    std::vector<ShownCell> cells_;
    int column_ = 1;
    int row_ = 1;
    bool wrapPending_ = false;
    bool cursorVisible_ = true;
    bool autoWrap_ = true;
    bool movedThisFrame_ = false;
    Colours colours_;
    int erases_ = 0;
    std::vector<std::string> faults_;

    // The sequence or UTF-8 character being read.
    enum class State { Ground, Escape, Csi, Utf8 } state_ = State::Ground;
    std::string sequence_;
    char32_t codePoint_ = 0;
    int continuationBytesLeft_ = 0;
};

}  // namespace videoklub::test
