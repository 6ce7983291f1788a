// Builds the escape-sequence stream of each frame from the difference to the last one.
#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "terminal/colour_map.h"
#include "terminal/escape_sequences.h"
#include "terminal/row_counts.h"

namespace videoklub {
namespace {

// The lines of the message for a terminal that is too small; each fits the width on its own
// lines. Serbian, like every text of the program.
constexpr std::string_view TooSmallTitle = "Prozor terminala je premali.";
constexpr std::string_view TooSmallNeeded = "Potrebno je najmanje 80 kolona i 25 redova.";
constexpr std::string_view TooSmallNowPrefix = "Sada: kolona ";
constexpr std::string_view TooSmallNowMiddle = ", redova ";
constexpr std::string_view TooSmallAdvice = "Povecajte prozor.";

// The worst a frame can take: every cell with a move, a colour change and a repeat, and a
// few block moves.
constexpr std::size_t MostBytesPerCell = 40;
constexpr std::size_t FrameBufferSize = ScreenColumns * ScreenRows * MostBytesPerCell + 4096;
constexpr std::size_t CellsPerWord = sizeof(std::uint64_t) / sizeof(Cell);
constexpr int WordsPerRow = ScreenColumns / static_cast<int>(CellsPerWord);
static_assert(sizeof(Cell) == 2 && ScreenColumns % CellsPerWord == 0);
// How many block moves one frame may make.
constexpr int MostBlockMoves = 4;
constexpr std::uint8_t BackgroundBits = 0x70;
static_assert(std::endian::native == std::endian::little);
constexpr char Blank = ' ';

int ClampedColumn(const ScreenImage& screen) {
    return std::clamp(screen.cursorColumn, 1, ScreenColumns);
}
int ClampedRow(const ScreenImage& screen) {
    return std::clamp(screen.cursorRow, 1, ScreenRows);
}

// A blank shows only its background: two blanks look alike when their backgrounds are equal.
bool LooksSame(const Cell& a, const Cell& b) {
    return a == b || (a.character == Blank && b.character == Blank &&
                      ((a.attribute ^ b.attribute) & BackgroundBits) == 0);
}

std::uint64_t Word(const Cell* cells, int word) {
    std::uint64_t value;
    std::memcpy(&value, cells + word * CellsPerWord, sizeof value);
    return value;
}

// The first column index from `at` on whose cell the terminal shows otherwise; ScreenColumns
// when there is none.
int NextChange(const Cell* cells, const Cell* shown, int at) {
    constexpr int CellBits = 8 * sizeof(Cell);
    // The cells of the first word before `at` do not count.
    std::uint64_t skipped = ~std::uint64_t{0} << (at % CellsPerWord * CellBits);
    for (int word = at / static_cast<int>(CellsPerWord); word < WordsPerRow; ++word) {
        std::uint64_t differing = (Word(cells, word) ^ Word(shown, word)) & skipped;
        skipped = ~std::uint64_t{0};
        while (differing != 0) {
            const int cell =
                word * static_cast<int>(CellsPerWord) + std::countr_zero(differing) / CellBits;
            if (!LooksSame(cells[cell], shown[cell])) {
                return cell;
            }
            // That cell only looks the same: on to the next.
            const int bits = (cell % static_cast<int>(CellsPerWord) + 1) * CellBits;
            differing = bits >= 64 ? 0 : differing & (~std::uint64_t{0} << bits);
        }
    }
    return ScreenColumns;
}

// The cursor position sequence for the cell, the parts that are 1 left out.
void AppendCursorPosition(std::string& out, int column, int row) {
    out += ControlSequenceIntroducer;
    if (row != 1 || column != 1) {
        out += std::to_string(row);
    }
    if (column != 1) {
        out += ';';
        out += std::to_string(column);
    }
    out += CursorPosition.final;
}

// Splits the text into lines of at most `width` characters at blanks (a longer word is cut).
template <typename Emit>
void WrapWords(std::string_view text, int width, Emit emit) {
    const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
    while (!text.empty()) {
        std::size_t take = std::min(limit, text.size());
        if (take < text.size()) {
            const std::size_t blank = text.rfind(' ', take);
            if (blank != std::string_view::npos && blank > 0) {
                take = blank;
            }
        }
        emit(text.substr(0, take));
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
    }
}

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalAbilities abilities)
    : abilities_(abilities),
      drawing_(abilities.drawing),
      canMoveBlocks_(CanMoveBlocks(drawing_)),
      glyphs_(GlyphsOf(abilities.charset)),
      frame_(FrameBufferSize, HideCursor.size()) {
    for (int byte = 0; byte < static_cast<int>(glyphs_.size()); ++byte) {
        // Only plain ASCII glyphs are repeated: some terminals that take the sequence (tmux
        // among them) repeat no other character.
        runs_[byte] = drawing_.repeatCharacter && glyphs_[byte].length == 1;
    }
    runs_[static_cast<std::uint8_t>(Blank)] =
        runs_[static_cast<std::uint8_t>(Blank)] ||
        (drawing_.backgroundColourErase && (drawing_.eraseLine || drawing_.eraseCharacters));
}

void TerminalRenderer::Invalidate() {
    known_ = false;
    shown_.hashesKnown = false;
    attribute_ = NoAttribute;
    cursorColumn_ = 0;
    cursorRow_ = 0;
}

std::string_view TerminalRenderer::RestoreSequence() {
    return RestoreModes;
}

bool TerminalRenderer::ErasesInBackground() const {
    return drawing_.backgroundColourErase;
}

void TerminalRenderer::SetColours(std::uint8_t attribute) {
    if (attribute_ == attribute) {
        return;
    }
    colourChange_.clear();
    AppendColourChange(colourChange_,
                       attribute_ == NoAttribute
                           ? std::nullopt
                           : std::optional<std::uint8_t>(static_cast<std::uint8_t>(attribute_)),
                       attribute, abilities_.colours);
    frame_.Put(colourChange_);
    attribute_ = attribute;
}

// For a blank only the background counts.
void TerminalRenderer::SetBackground(std::uint8_t attribute) {
    if (attribute_ != NoAttribute && ((attribute_ ^ attribute) & BackgroundBits) == 0) {
        return;
    }
    SetColours(attribute);
}

[[gnu::always_inline]] inline void TerminalRenderer::PutCell(const Cell& cell) {
    WriteCell(cell);
    // With auto-wrap off the cursor sticks at the last column, but terminals differ on
    // whether a further character lands there, so its place counts as unknown.
    cursorColumn_ = cursorColumn_ < ScreenColumns ? cursorColumn_ + 1 : 0;
}

// The cell's glyph in its colours, the cursor's place left for the caller to follow.
[[gnu::always_inline]] inline void TerminalRenderer::WriteCell(const Cell& cell) {
    if (cell.character == Blank
            ? attribute_ == NoAttribute || ((attribute_ ^ cell.attribute) & BackgroundBits) != 0
            : attribute_ != cell.attribute) {
        SetColours(cell.attribute);
    }
    frame_.Put(glyphs_[cell.character]);
}

// Puts the terminal's cursor on the cell by the cheapest move it has.
void TerminalRenderer::MoveTo(const ScreenImage& screen, int column, int row) {
    const CursorPlace from{cursorColumn_, cursorRow_};
    if (from == CursorPlace{column, row}) {
        return;
    }
    const Cell* cells = &screen.At(1, row);
    const CursorMove move =
        ChooseCursorMove(from, {column, row}, drawing_, CursorRow{cells, &glyphs_, attribute_});
    const int down = row - cursorRow_;
    switch (move.vertical) {
        case Vertical::Absolute:
            frame_.PutCursorPosition(column, row);
            break;
        case Vertical::Stay:
            break;
        case Vertical::Down:
            frame_.PutNumbered(down, CursorDown);
            break;
        case Vertical::Up:
            frame_.PutNumbered(-down, CursorUp);
            break;
        case Vertical::Address:
            frame_.PutNumbered(row, RowAddress);
            break;
        case Vertical::Feeds:
            if (cursorColumn_ != 1) {
                frame_.Put(CarriageReturn);
                cursorColumn_ = 1;
            }
            for (int n = 0; n < down; ++n) {
                frame_.Put(LineFeed);
            }
            break;
    }
    const int at = cursorColumn_;
    switch (move.along) {
        case Along::Stay:
            break;
        case Along::Return:
            frame_.Put(CarriageReturn);
            break;
        case Along::Forward:
            frame_.PutNumbered(column - at, CursorForward);
            break;
        case Along::Backward:
            frame_.PutNumbered(at - column, CursorBackward);
            break;
        case Along::Backspaces:
            for (int n = column; n < at; ++n) {
                frame_.Put(Backspace);
            }
            break;
        case Along::Address:
            frame_.PutNumbered(column, ColumnAddress);
            break;
        case Along::Rewrite:
            PutGlyphs(cells, at, column);
            break;
        case Along::ReturnForward:
            frame_.Put(CarriageReturn);
            frame_.PutNumbered(column - 1, CursorForward);
            break;
        case Along::ReturnRewrite:
            frame_.Put(CarriageReturn);
            PutGlyphs(cells, 1, column);
            break;
    }
    // Text written again only moves the cursor on with it, as typing does.
    if (move.vertical != Vertical::Stay || move.along != Along::Rewrite) {
        moved_ = true;
        textAfterMove_ =
            textAfterMove_ || move.along == Along::Rewrite || move.along == Along::ReturnRewrite;
    }
    cursorColumn_ = column;
    cursorRow_ = row;
}

void TerminalRenderer::PutGlyphs(const Cell* cells, int fromColumn, int toColumn) {
    for (int column = fromColumn; column < toColumn; ++column) {
        frame_.Put(glyphs_[cells[column - 1].character]);
    }
}

// Goes to the row, anywhere along it.
void TerminalRenderer::MoveToRow(const ScreenImage& screen, int row) {
    MoveTo(screen, cursorColumn_ != 0 ? cursorColumn_ : 1, row);
}

// Draws the cell at index `at`, which the terminal shows otherwise, with the cursor on it, and
// maybe more of the same cells after it: written one by one, repeated, or erased (a blank run
// to the end of the row or of a given length). Returns the index of the first cell not drawn.
int TerminalRenderer::DrawRun(const Cell* cells, const Cell* shown, int at, bool forced) {
    const Cell cell = cells[at];
    const bool blank = cell.character == Blank;
    const bool erases =
        blank && ErasesInBackground() && (drawing_.eraseLine || drawing_.eraseCharacters);
    const bool repeats = drawing_.repeatCharacter && glyphs_[cell.character].length == 1;
    if (!erases && !repeats) {
        PutCell(cell);
        return at + 1;
    }
    // The run of cells that look like this one, and the last of them the terminal shows
    // otherwise: the run needs drawing up to there.
    int end = at + 1;
    int last = at;
    // Four cells at a time where they are the very same cell: unchanged where the terminal
    // shows the same four.
    std::uint64_t same;
    std::memcpy(&same, &cell, sizeof cell);
    constexpr std::uint64_t EveryCell = 0x0001000100010001ULL;  // a 1 in each cell of a word
    same *= EveryCell;
    while (end < ScreenColumns) {
        if (end % CellsPerWord == 0) {
            const int word = end / static_cast<int>(CellsPerWord);
            const std::uint64_t four = Word(cells, word);
            if (four == same) {
                if (forced || four != Word(shown, word)) {
                    int changed = end + static_cast<int>(CellsPerWord) - 1;
                    while (!forced && changed >= end && LooksSame(cells[changed], shown[changed])) {
                        --changed;
                    }
                    last = std::max(last, changed);
                }
                end += static_cast<int>(CellsPerWord);
                continue;
            }
        }
        if (!(blank ? LooksSame(cells[end], cell) : cells[end] == cell)) {
            break;
        }
        if (forced || !LooksSame(cells[end], shown[end])) {
            last = end;
        }
        ++end;
    }
    const int count = last - at + 1;
    const int glyphLength = glyphs_[cell.character].length;
    enum class Way { Write, EraseLine, Erase, Repeat } way = Way::Write;
    int best = count * glyphLength;
    if (erases && drawing_.eraseLine && end == ScreenColumns &&
        static_cast<int>(EraseToEndOfLine.size()) < best) {
        best = static_cast<int>(EraseToEndOfLine.size());
        way = Way::EraseLine;
    }
    if (erases && drawing_.eraseCharacters) {
        // The cursor stays where the erase began: what follows on the row needs a move.
        const int cost = NumberedLength(count) + (last + 1 < ScreenColumns ? RoughMoveBytes : 0);
        if (cost < best) {
            best = cost;
            way = Way::Erase;
        }
    }
    if (repeats && count >= 2 && glyphLength + NumberedLength(count - 1) < best) {
        way = Way::Repeat;
    }
    switch (way) {
        case Way::Write:
            for (int index = at; index <= last; ++index) {
                PutCell(cells[index]);
            }
            return last + 1;
        case Way::EraseLine:
            SetBackground(cell.attribute);
            frame_.Put(EraseToEndOfLine);
            return ScreenColumns;
        case Way::Erase:
            SetBackground(cell.attribute);
            frame_.PutNumbered(count, EraseCharacters);
            return last + 1;
        case Way::Repeat:
            PutCell(cell);
            frame_.PutNumbered(count - 1, RepeatGlyph);
            cursorColumn_ = last + 1 < ScreenColumns ? last + 2 : 0;
            return last + 1;
    }
    return last + 1;
}

// Draws the cells of the row that the terminal shows otherwise: each stretch of them after one
// cursor move, cell by cell, and a run of like cells as DrawRun finds cheapest.
void TerminalRenderer::DrawRow(const ScreenImage& screen, int row) {
    const Cell* cells = &screen.At(1, row);
    const Cell* shown = &shown_.image.At(1, row);
    const bool forced = shown_.forced[row - 1];
    int at = 0;
    while (true) {
        if (!forced) {
            at = NextChange(cells, shown, at);
        }
        if (at >= ScreenColumns) {
            return;
        }
        if (cursorRow_ != row || cursorColumn_ != at + 1) {
            MoveTo(screen, at + 1, row);
        }
        while (true) {
            const Cell cell = cells[at];
            const bool blank = cell.character == Blank;
            if (runs_[cell.character] && at + 1 < ScreenColumns &&
                (blank ? LooksSame(cells[at + 1], cell) : cells[at + 1] == cell)) {
                cursorColumn_ = at + 1;
                at = DrawRun(cells, shown, at, forced);
                break;  // an erase leaves the cursor behind
            }
            WriteCell(cell);
            if (++at == ScreenColumns) {
                cursorColumn_ = 0;  // unknown after the last column, as in PutCell
                return;
            }
            if (!forced && LooksSame(cells[at], shown[at])) {
                // One unchanged cell before the next changed one is written again where that
                // needs no colour change: a byte or three, less than any move.
                const Cell& next = cells[at];
                if (at + 1 < ScreenColumns && !LooksSame(cells[at + 1], shown[at + 1]) &&
                    (next.character == Blank ? ((attribute_ ^ next.attribute) & BackgroundBits) == 0
                                             : attribute_ == next.attribute) &&
                    glyphs_[next.character].length < NumberedLength(1)) {
                    WriteCell(next);
                    ++at;
                    continue;
                }
                cursorColumn_ = at + 1;
                break;
            }
        }
    }
}

// Where the screen ends in rows of blanks in one background, two or more of them to be drawn,
// erases them all at once.
void TerminalRenderer::EraseBlankBottom(const ScreenImage& screen) {
    const std::uint8_t attribute = screen.At(1, ScreenRows).attribute;
    int first = ScreenRows + 1;
    int drawn = 0;
    while (first > 1 && AllBlankIn(&screen.At(1, first - 1), attribute)) {
        --first;
        drawn += shown_.forced[first - 1] || differs_[first - 1] ? 1 : 0;
    }
    if (drawn < 2) {
        return;
    }
    MoveTo(screen, 1, first);
    SetBackground(attribute);
    frame_.Put(EraseBelow);
    for (int row = first; row <= ScreenRows; ++row) {
        std::memcpy(&shown_.image.At(1, row), &screen.At(1, row), ScreenColumns * sizeof(Cell));
        shown_.forced[row - 1] = differs_[row - 1] = false;
    }
}

bool TerminalRenderer::RowDiffers(const ScreenImage& screen, int row) const {
    return std::memcmp(&shown_.image.At(1, row), &screen.At(1, row),
                       ScreenColumns * sizeof(Cell)) != 0;
}

// The colours blank rows brought in by a block move are to have: those of the first blank of
// the new row, or the current ones.
std::uint8_t TerminalRenderer::BlankAttribute(const ScreenImage& screen, int row) const {
    const Cell* cells = &screen.At(1, row);
    for (int column = 0; column < ScreenColumns; ++column) {
        if (cells[column].character == Blank) {
            return cells[column].attribute;
        }
    }
    return attribute_ != NoAttribute ? static_cast<std::uint8_t>(attribute_) : cells[0].attribute;
}

// Makes the block move on the terminal and in what the renderer knows of it.
void TerminalRenderer::MoveBlock(const ScreenImage& screen, const BlockMove& move) {
    const BlockMoveWay way = ChooseBlockMove(drawing_, move);
    if (way.kind == BlockMoveWay::Kind::None) {
        return;  // the terminal cannot: the rows are drawn instead
    }
    const int firstBlank = move.up ? move.bottom - move.count + 1 : move.top;
    if (ErasesInBackground()) {
        SetBackground(BlankAttribute(screen, firstBlank));
    }
    const bool region = way.kind != BlockMoveWay::Kind::Lines;
    if (region) {
        frame_.PutNumbered(move.top, move.bottom, ScrollRegion);
        cursorColumn_ = cursorRow_ = 1;
    }
    switch (way.kind) {
        case BlockMoveWay::Kind::None:
        case BlockMoveWay::Kind::Lines:
        case BlockMoveWay::Kind::RegionLines:
            MoveToRow(screen, move.top);
            frame_.PutNumbered(move.count, move.up ? DeleteLines : InsertLines);
            // Terminals differ on whether the cursor goes to column 1.
            cursorColumn_ = 0;
            break;
        case BlockMoveWay::Kind::RegionScroll:
            frame_.PutNumbered(move.count, move.up ? ScrollUp : ScrollDown);
            break;
        case BlockMoveWay::Kind::RegionIndex:
            MoveToRow(screen, move.up ? move.bottom : move.top);
            for (int n = 0; n < move.count; ++n) {
                frame_.Put(move.up ? LineFeed : ReverseIndex);
            }
            break;
    }
    if (region) {
        frame_.Put(ResetScrollRegion);
        cursorColumn_ = cursorRow_ = 1;
    }
    moved_ = true;
    // Without an erase in the current background the terminal's own colours fill the rows.
    const bool forced = !ErasesInBackground() || attribute_ == NoAttribute;
    ShiftRows(shown_, move,
              Cell{static_cast<std::uint8_t>(Blank), static_cast<std::uint8_t>(attribute_)},
              forced);
    for (int row = move.top; row <= move.bottom; ++row) {
        differs_[row - 1] = RowDiffers(screen, row);
    }
}

// Moves the rows of the last frame that this one shows shifted, as many blocks of them as
// save bytes.
void TerminalRenderer::MoveBlocks(const ScreenImage& screen) {
    if (!shown_.hashesKnown) {
        for (int row = 1; row <= ScreenRows; ++row) {
            shown_.hashes[row - 1] = RowHash(&shown_.image.At(1, row));
        }
    }
    BlockMoveChoice choice(drawing_, screen, shown_, differs_);
    for (int moves = 0; moves < MostBlockMoves; ++moves) {
        const std::optional<BlockMove> move = choice.Best();
        if (!move) {
            break;
        }
        MoveBlock(screen, *move);
        choice.Made(*move);
    }
    shown_.hashes = choice.Hashes();  // what the terminal will show once the frame is drawn
    shown_.hashesKnown = true;
}

void TerminalRenderer::Render(const ScreenImage& screen, std::string& out) {
    const int cursorColumn = ClampedColumn(screen);
    const int cursorRow = ClampedRow(screen);
    if (known_ && cursorRow_ == cursorRow && cursorColumn_ == cursorColumn &&
        std::memcmp(shown_.image.cells.data(), screen.cells.data(), sizeof screen.cells) == 0) {
        return;
    }
    frame_.Clear();
    moved_ = false;
    textAfterMove_ = false;
    if (!known_) {
        // Every cell is drawn; the colours are unknown, so the first change starts with a
        // reset, and the cursor is somewhere unknown: hidden while drawing.
        frame_.Put(AutoWrapOff);
        attribute_ = NoAttribute;
        cursorColumn_ = cursorRow_ = 0;
        shown_.forced.fill(true);
        differs_.fill(true);
        shown_.hashesKnown = false;
        moved_ = true;
    } else {
        shown_.forced.fill(false);
        int changedRows = 0;
        for (int row = 1; row <= ScreenRows; ++row) {
            differs_[row - 1] = RowDiffers(screen, row);
            changedRows += differs_[row - 1] ? 1 : 0;
        }
        // Rows move as a block only where two or more changed; otherwise the hashes of the
        // rows shown are worked out again when next needed.
        if (canMoveBlocks_ && changedRows >= 2) {
            MoveBlocks(screen);
        } else {
            shown_.hashesKnown = false;
        }
    }
    if (drawing_.eraseBelow && ErasesInBackground()) {
        EraseBlankBottom(screen);
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        if (shown_.forced[row - 1] || differs_[row - 1]) {
            DrawRow(screen, row);
        }
    }
    const bool drew = !frame_.Empty();
    MoveTo(screen, cursorColumn, cursorRow);
    // Text typed at the cursor needs no hiding: the cursor only moves on with it.
    const bool hidden = (drew && moved_) || textAfterMove_;
    if (hidden) {
        frame_.Put(ShowCursor);
    }
    out += frame_.Bytes(hidden ? HideCursor : std::string_view());
    // The terminal now shows the frame: the rows that differed are taken over.
    for (int row = 1; row <= ScreenRows; ++row) {
        if (differs_[row - 1]) {
            std::memcpy(&shown_.image.At(1, row), &screen.At(1, row), ScreenColumns * sizeof(Cell));
        }
    }
    known_ = true;
}

void TerminalRenderer::RenderTooSmall(int columns, int rows, std::string& out) {
    Invalidate();
    out += HideCursor;
    out += ResetColours;
    out += AutoWrapOff;
    out += EraseDisplay;
    std::string now(TooSmallNowPrefix);
    now += std::to_string(columns);
    now += TooSmallNowMiddle;
    now += std::to_string(rows);
    now += '.';
    const std::array<std::string_view, 4> paragraphs = {TooSmallTitle, TooSmallNeeded, now,
                                                        TooSmallAdvice};
    int row = 1;
    for (const std::string_view paragraph : paragraphs) {
        WrapWords(paragraph, columns, [&](std::string_view line) {
            if (row <= rows) {
                AppendCursorPosition(out, 1, row);
                out += line;
            }
            ++row;
        });
    }
}

}  // namespace videoklub
