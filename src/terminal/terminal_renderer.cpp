// Builds the escape-sequence stream of each frame from the difference to the last one.
#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "terminal/colour_map.h"
#include "terminal/glyph_table.h"

namespace videoklub {
namespace {

constexpr std::string_view HideCursor = "\x1b[?25l";  // DECTCEM off
constexpr std::string_view ShowCursor = "\x1b[?25h";  // DECTCEM on
constexpr std::string_view AutoWrapOff = "\x1b[?7l";  // DECAWM off
constexpr std::string_view ResetColours = "\x1b[0m";  // SGR 0
// ED 2: erase the whole display, used only for the message on a terminal that is too small.
constexpr std::string_view ClearScreen = "\x1b[2J";
constexpr std::string_view CarriageReturn = "\r";  // to column 1 of the same row
constexpr std::string_view LineFeed = "\n";        // down one row, on the region's bottom a scroll
constexpr std::string_view Backspace = "\b";       // back one column
constexpr std::string_view EraseToEndOfLine = "\x1b[K";   // EL 0
constexpr std::string_view EraseBelow = "\x1b[J";         // ED 0: to the end of the screen
constexpr std::string_view ResetScrollRegion = "\x1b[r";  // DECSTBM, whole screen; cursor home
constexpr std::string_view ReverseIndex = "\x1bM";        // RI: up one row, on the top a scroll
constexpr std::string_view RestoreModes = "\x1b[0m\x1b[?7h\x1b[?25h";

// The lines of the message for a terminal that is too small; each fits the width on its own
// lines. Serbian, like every text of the program.
constexpr std::string_view TooSmallTitle = "Prozor terminala je premali.";
constexpr std::string_view TooSmallNeeded = "Potrebno je najmanje 80 kolona i 25 redova.";
constexpr std::string_view TooSmallNowPrefix = "Sada: kolona ";
constexpr std::string_view TooSmallNowMiddle = ", redova ";
constexpr std::string_view TooSmallAdvice = "Povecajte prozor.";

// The final bytes of the control sequences ESC [ n X that take one count.
constexpr char CursorUpFinal = 'A';         // CUU
constexpr char CursorDownFinal = 'B';       // CUD
constexpr char CursorForwardFinal = 'C';    // CUF
constexpr char CursorBackwardFinal = 'D';   // CUB
constexpr char ColumnAddressFinal = 'G';    // CHA / HPA: to column n
constexpr char RowAddressFinal = 'd';       // VPA: to row n
constexpr char InsertLinesFinal = 'L';      // IL
constexpr char DeleteLinesFinal = 'M';      // DL
constexpr char ScrollUpFinal = 'S';         // SU
constexpr char ScrollDownFinal = 'T';       // SD
constexpr char EraseCharactersFinal = 'X';  // ECH
constexpr char RepeatFinal = 'b';           // REP: the glyph before, n more times
constexpr char CursorPositionFinal = 'H';   // CUP: ESC [ row ; column H
constexpr char ScrollRegionFinal = 'r';     // DECSTBM: ESC [ top ; bottom r

// The worst a frame can take: every cell with a move, a colour change and a repeat, and a
// few block moves.
constexpr std::size_t MostBytesPerCell = 40;
constexpr std::size_t FrameBufferSize = ScreenColumns * ScreenRows * MostBytesPerCell + 4096;
constexpr std::size_t CellsPerWord = sizeof(std::uint64_t) / sizeof(Cell);
constexpr int WordsPerRow = ScreenColumns / static_cast<int>(CellsPerWord);
static_assert(sizeof(Cell) == 2 && ScreenColumns % CellsPerWord == 0);
// How many changed rows a block may reach across.
constexpr int MostRowsBetween = 3;
// How many block moves one frame may make.
constexpr int MostBlockMoves = 4;
// Rough byte costs for choosing block moves: four cells that differ, a move to a row.
constexpr int WordCost = 6;
constexpr int MoveCost = 4;
constexpr std::uint8_t BackgroundBits = 0x70;
static_assert(std::endian::native == std::endian::little);
constexpr char Blank = ' ';
// The terminal's colours while unknown.
constexpr int NoAttribute = -1;

int ClampedColumn(const ScreenImage& screen) {
    return std::clamp(screen.cursorColumn, 1, ScreenColumns);
}
int ClampedRow(const ScreenImage& screen) {
    return std::clamp(screen.cursorRow, 1, ScreenRows);
}

constexpr int DecimalDigits(int value) {
    return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
}

// The lengths of ESC [ n X for every count a frame uses (n left out when 1).
constexpr int MostCount = 255;
constexpr std::array<std::uint8_t, MostCount + 1> ControlLengths = [] {
    std::array<std::uint8_t, MostCount + 1> lengths{};
    for (int count = 0; count <= MostCount; ++count) {
        lengths[count] = static_cast<std::uint8_t>(3 + (count != 1 ? DecimalDigits(count) : 0));
    }
    return lengths;
}();

// ESC [ n X, n left out when 1.
int ControlLength(int count) {
    return ControlLengths[count];
}

// CUP: ESC [ row ; column H, the parts that are 1 left out.
int CursorPositionLength(int column, int row) {
    int length = 3;
    if (row != 1 || column != 1) {
        length += DecimalDigits(row);
    }
    if (column != 1) {
        length += 1 + DecimalDigits(column);
    }
    return length;
}

void AppendCursorPosition(std::string& out, int column, int row) {
    out += "\x1b[";
    if (row != 1 || column != 1) {
        out += std::to_string(row);
    }
    if (column != 1) {
        out += ';';
        out += std::to_string(column);
    }
    out += CursorPositionFinal;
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

// How many cells of two rows differ, and how many cells of a row are not blanks: counted
// eight cells at a time where the processor can.
#if defined(__SSE2__)
int CountLanes(__m128i sum) {
    // Each 16-bit lane counted down by one for every cell that matched.
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 4));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 2));
    return -static_cast<std::int16_t>(_mm_cvtsi128_si32(sum) & 0xFFFF);
}

int DifferingCells(const Cell* a, const Cell* b) {
    __m128i matched = _mm_setzero_si128();
    for (int column = 0; column < ScreenColumns; column += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + column));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + column));
        matched = _mm_add_epi16(matched, _mm_cmpeq_epi16(x, y));
    }
    return ScreenColumns - CountLanes(matched);
}

// Cells whose bits under the mask (the character in the low byte, the attribute in the high
// one) are not the value.
int CellsOtherThan(const Cell* cells, std::uint16_t mask, std::uint16_t value) {
    const __m128i masks = _mm_set1_epi16(static_cast<short>(mask));
    const __m128i values = _mm_set1_epi16(static_cast<short>(value));
    __m128i matched = _mm_setzero_si128();
    for (int column = 0; column < ScreenColumns; column += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + column));
        matched = _mm_add_epi16(matched, _mm_cmpeq_epi16(_mm_and_si128(x, masks), values));
    }
    return ScreenColumns - CountLanes(matched);
}
#else
int DifferingCells(const Cell* a, const Cell* b) {
    int differing = 0;
    for (int column = 0; column < ScreenColumns; ++column) {
        differing += a[column] == b[column] ? 0 : 1;
    }
    return differing;
}

int CellsOtherThan(const Cell* cells, std::uint16_t mask, std::uint16_t value) {
    int other = 0;
    for (int column = 0; column < ScreenColumns; ++column) {
        const auto bits =
            static_cast<std::uint16_t>(cells[column].character | cells[column].attribute << 8);
        other += (bits & mask) == value ? 0 : 1;
    }
    return other;
}
#endif

constexpr std::uint16_t CharacterMask = 0x00FF;
constexpr std::uint16_t BlankMask = CharacterMask | BackgroundBits << 8;

int NonBlankCells(const Cell* cells) {
    return CellsOtherThan(cells, CharacterMask, Blank);
}

// True when every cell of the row is a blank in the background of `attribute`.
bool AllBlankIn(const Cell* cells, std::uint8_t attribute) {
    return CellsOtherThan(cells, BlankMask,
                          static_cast<std::uint16_t>(Blank | (attribute & BackgroundBits) << 8)) ==
           0;
}

// The rough bytes of drawing that many cells.
int CellsCost(int cells) {
    return (cells * WordCost + static_cast<int>(CellsPerWord) - 1) / static_cast<int>(CellsPerWord);
}

// Where each row hash stands among a frame's rows.
class RowIndex {
  public:
    explicit RowIndex(const std::array<std::uint64_t, ScreenRows>& hashes) {
        for (int row = 1; row <= ScreenRows; ++row) {
            const std::uint64_t hash = hashes[row - 1];
            std::size_t slot = Slot(hash);
            while (rows_[slot] != 0 && hashes_[slot] != hash) {
                slot = (slot + 1) % Slots;
            }
            rows_[slot] = rows_[slot] == 0 ? row : Several;
            hashes_[slot] = hash;
        }
    }
    // The row (1-based) with the hash when exactly one has it; 0 when none does, -1 when
    // several do.
    int Find(std::uint64_t hash) const {
        std::size_t slot = Slot(hash);
        while (rows_[slot] != 0) {
            if (hashes_[slot] == hash) {
                return rows_[slot];
            }
            slot = (slot + 1) % Slots;
        }
        return 0;
    }

  private:
    static constexpr std::size_t Slots = 64;
    static constexpr int Several = -1;
    static std::size_t Slot(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 58); }
    std::array<std::uint64_t, Slots> hashes_{};
    std::array<int, Slots> rows_{};
};

// A hash of a row of cells, never 0 (0 stands for a row of unknown content).
std::uint64_t RowHash(const Cell* cells) {
    constexpr std::uint64_t Seed = 0x243F6A8885A308D3ULL;  // any odd pattern of bits
    constexpr int FinalShift = 29;                         // mixes the high bits down
    std::uint64_t hash = Seed;
    constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ULL;
    static_assert(WordsPerRow % 4 == 0);
    for (int word = 0; word < WordsPerRow; word += 4) {
        hash = (hash ^ Word(cells, word)) * Multiplier;
        hash = (hash ^ Word(cells, word + 1)) * Multiplier;
        hash = (hash ^ Word(cells, word + 2)) * Multiplier;
        hash = (hash ^ Word(cells, word + 3)) * Multiplier;
    }
    return (hash ^ (hash >> FinalShift)) | 1;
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

// The bytes of moving rows `top` to `bottom` (screen rows) up or down by `count` rows, roughly;
// -1 when the terminal cannot. Where lines can be deleted or inserted a block that reaches
// the screen's bottom needs no scroll region. Where a region's top is the screen's, lines are
// deleted rather than the region scrolled up, which some terminals would keep in their
// scrollback.
struct BlockMoveWay {
    enum class Kind { None, Lines, RegionScroll, RegionLines, RegionIndex } kind = Kind::None;
    int cost = -1;
};

BlockMoveWay ChooseBlockMove(const DrawingAbilities& drawing, int top, int bottom, int count,
                             bool up) {
    BlockMoveWay way;
    const auto consider = [&way](BlockMoveWay::Kind kind, int cost) {
        if (way.cost < 0 || cost < way.cost) {
            way.kind = kind;
            way.cost = cost;
        }
    };
    const bool lines = up ? drawing.deleteLines : drawing.insertLines;
    if (bottom == ScreenRows && lines) {
        consider(BlockMoveWay::Kind::Lines, MoveCost + ControlLength(count));
    }
    if (!drawing.scrollRegion) {
        return way;
    }
    const int region = 4 + DecimalDigits(top) + DecimalDigits(bottom) +
                       static_cast<int>(ResetScrollRegion.size()) + MoveCost;
    const bool scroll = up ? drawing.scrollUp && !(top == 1 && lines) : drawing.scrollDown;
    if (scroll) {
        consider(BlockMoveWay::Kind::RegionScroll, region + ControlLength(count));
    }
    if (lines) {
        consider(BlockMoveWay::Kind::RegionLines, region + MoveCost + ControlLength(count));
    }
    if (up ? drawing.index && !(top == 1 && lines) : drawing.reverseIndex) {
        const int each = static_cast<int>(up ? LineFeed.size() : ReverseIndex.size());
        consider(BlockMoveWay::Kind::RegionIndex, region + MoveCost + count * each);
    }
    return way;
}

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalAbilities abilities)
    : abilities_(abilities),
      drawing_(abilities.drawing),
      canMoveBlocks_((drawing_.scrollRegion && (drawing_.scrollUp || drawing_.scrollDown ||
                                                drawing_.index || drawing_.reverseIndex)) ||
                     drawing_.insertLines || drawing_.deleteLines),
      buffer_(FrameBufferSize) {
    for (int byte = 0; byte < static_cast<int>(glyphs_.size()); ++byte) {
        const std::string_view glyph = GlyphOf(static_cast<std::uint8_t>(byte), abilities.charset);
        std::copy(glyph.begin(), glyph.end(), glyphs_[byte].bytes.begin());
        glyphs_[byte].length = static_cast<std::uint8_t>(glyph.size());
        // Only plain ASCII glyphs are repeated: some terminals that take the sequence (tmux
        // among them) repeat no other character.
        runs_[byte] = drawing_.repeatCharacter && glyph.size() == 1;
    }
    runs_[static_cast<std::uint8_t>(Blank)] =
        runs_[static_cast<std::uint8_t>(Blank)] ||
        (drawing_.backgroundColourErase && (drawing_.eraseLine || drawing_.eraseCharacters));
}

void TerminalRenderer::Invalidate() {
    known_ = false;
    hashesKnown_ = false;
    attribute_ = NoAttribute;
    cursorColumn_ = 0;
    cursorRow_ = 0;
}

std::string_view TerminalRenderer::RestoreSequence() {
    return RestoreModes;
}

void TerminalRenderer::Put(std::string_view bytes) {
    std::memcpy(end_, bytes.data(), bytes.size());
    end_ += bytes.size();
}

// Numbers in sequences are below 1000.
void TerminalRenderer::PutNumber(int value) {
    if (value >= 100) {
        *end_++ = static_cast<char>('0' + value / 100);
        value %= 100;
        *end_++ = static_cast<char>('0' + value / 10);
    } else if (value >= 10) {
        *end_++ = static_cast<char>('0' + value / 10);
    }
    *end_++ = static_cast<char>('0' + value % 10);
}

// ESC [ n final, n left out when 1 (its default).
void TerminalRenderer::PutControl(int count, char final) {
    *end_++ = '\x1b';
    *end_++ = '[';
    if (count != 1) {
        PutNumber(count);
    }
    *end_++ = final;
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
    Put(colourChange_);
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
    const Glyph& glyph = glyphs_[cell.character];
    std::memcpy(end_, glyph.bytes.data(), glyph.bytes.size());
    end_ += glyph.length;
}

// True when the cells from `fromColumn` up to `toColumn` (exclusive) of a row, which already
// show as they are, can be written again in the current colours for fewer than `limit` bytes.
bool TerminalRenderer::CanRewriteGap(const Cell* cells, int fromColumn, int toColumn,
                                     int limit) const {
    if (attribute_ == NoAttribute || toColumn - fromColumn >= limit) {
        return false;
    }
    int cost = 0;
    for (int column = fromColumn; column < toColumn; ++column) {
        const Cell& cell = cells[column - 1];
        if (cell.character == Blank ? ((cell.attribute ^ attribute_) & BackgroundBits) != 0
                                    : cell.attribute != attribute_) {
            return false;
        }
        cost += glyphs_[cell.character].length;
        if (cost >= limit) {
            return false;
        }
    }
    return true;
}

// Puts the terminal's cursor on the cell by the cheapest of the moves the terminal has: an
// absolute position, or a move to the row (relative, to a row number, or carriage return and
// line feeds) followed by one along it (relative, backspaces, to a column number, a carriage
// return with or without a relative move, or writing the cells in between again).
void TerminalRenderer::MoveTo(const ScreenImage& screen, int column, int row) {
    if (cursorRow_ == row && cursorColumn_ == column) {
        return;
    }
    const Cell* cells = &screen.At(1, row);
    // Forward along the row, the commonest move, where nothing can beat the cheaper of a
    // relative move and writing the cells in between again.
    if (cursorRow_ == row && cursorColumn_ != 0 && cursorColumn_ < column &&
        drawing_.cursorForward) {
        const int forward = ControlLength(column - cursorColumn_);
        if (CanRewriteGap(cells, cursorColumn_, column, forward)) {
            PutGlyphs(cells, cursorColumn_, column);
        } else {
            PutControl(column - cursorColumn_, CursorForwardFinal);
            moved_ = true;
        }
        cursorColumn_ = column;
        return;
    }
    Move best{CursorPositionLength(column, row), Vertical::Absolute, Along::Stay};
    if (cursorRow_ != 0) {
        const int down = row - cursorRow_;
        if (down == 0) {
            ConsiderAlong(best, Vertical::Stay, 0, cursorColumn_, cells, column);
        } else {
            // Relative or to the row's number, whichever is shorter: both keep the column.
            const bool relative = down > 0 ? drawing_.cursorDown : drawing_.cursorUp;
            const int relativeCost = relative ? ControlLength(down > 0 ? down : -down) : 0;
            const int addressCost = drawing_.rowAddress ? ControlLength(row) : 0;
            if (relative && (!drawing_.rowAddress || relativeCost <= addressCost)) {
                ConsiderAlong(best, down > 0 ? Vertical::Down : Vertical::Up, relativeCost,
                              cursorColumn_, cells, column);
            } else if (drawing_.rowAddress) {
                ConsiderAlong(best, Vertical::Address, addressCost, cursorColumn_, cells, column);
            }
            // A line feed may also return the carriage (where the terminal's output is
            // translated), so it is used only where the cursor is to end in column 1 anyway.
            if (down > 0 && drawing_.lineFeed && (cursorColumn_ == 1 || drawing_.carriageReturn)) {
                ConsiderAlong(best, Vertical::Feeds, down + (cursorColumn_ == 1 ? 0 : 1), 1, cells,
                              column);
            }
        }
    }
    const int down = row - cursorRow_;
    switch (best.vertical) {
        case Vertical::Absolute:
            *end_++ = '\x1b';
            *end_++ = '[';
            if (row != 1 || column != 1) {
                PutNumber(row);
            }
            if (column != 1) {
                *end_++ = ';';
                PutNumber(column);
            }
            *end_++ = CursorPositionFinal;
            break;
        case Vertical::Stay:
            break;
        case Vertical::Down:
            PutControl(down, CursorDownFinal);
            break;
        case Vertical::Up:
            PutControl(-down, CursorUpFinal);
            break;
        case Vertical::Address:
            PutControl(row, RowAddressFinal);
            break;
        case Vertical::Feeds:
            if (cursorColumn_ != 1) {
                Put(CarriageReturn);
                cursorColumn_ = 1;
            }
            for (int n = 0; n < down; ++n) {
                Put(LineFeed);
            }
            break;
    }
    const int from = cursorColumn_;
    switch (best.along) {
        case Along::Stay:
            break;
        case Along::Return:
            Put(CarriageReturn);
            break;
        case Along::Forward:
            PutControl(column - from, CursorForwardFinal);
            break;
        case Along::Backward:
            PutControl(from - column, CursorBackwardFinal);
            break;
        case Along::Backspaces:
            for (int n = column; n < from; ++n) {
                Put(Backspace);
            }
            break;
        case Along::Address:
            PutControl(column, ColumnAddressFinal);
            break;
        case Along::Rewrite:
            PutGlyphs(cells, from, column);
            break;
        case Along::ReturnForward:
            Put(CarriageReturn);
            PutControl(column - 1, CursorForwardFinal);
            break;
        case Along::ReturnRewrite:
            Put(CarriageReturn);
            PutGlyphs(cells, 1, column);
            break;
    }
    // Text written again only moves the cursor on with it, as typing does.
    if (best.vertical != Vertical::Stay || best.along != Along::Rewrite) {
        moved_ = true;
        textAfterMove_ =
            textAfterMove_ || best.along == Along::Rewrite || best.along == Along::ReturnRewrite;
    }
    cursorColumn_ = column;
    cursorRow_ = row;
}

// Weighs the moves along the row from column `from` (0: unknown) to `column`, after a move to
// the row that costs `cost`, against the best so far.
void TerminalRenderer::ConsiderAlong(Move& best, Vertical vertical, int cost, int from,
                                     const Cell* cells, int column) const {
    if (cost >= best.cost) {
        return;
    }
    const auto consider = [&](Along along, int alongCost) {
        if (cost + alongCost < best.cost) {
            best = Move{cost + alongCost, vertical, along};
        }
    };
    if (from == column) {
        consider(Along::Stay, 0);
        return;
    }
    if (column == 1 && drawing_.carriageReturn) {
        consider(Along::Return, 1);
        return;
    }
    if (from != 0 && from < column) {
        if (drawing_.cursorForward) {
            consider(Along::Forward, ControlLength(column - from));
        }
        const int limit = best.cost - cost;
        if (column - from < limit && CanRewriteGap(cells, from, column, limit)) {
            consider(Along::Rewrite, GlyphBytes(cells, from, column));
        }
    } else if (from > column) {
        if (drawing_.backspace) {
            consider(Along::Backspaces, from - column);
        }
        if (drawing_.cursorBackward) {
            consider(Along::Backward, ControlLength(from - column));
        }
    }
    if (drawing_.columnAddress) {
        consider(Along::Address, ControlLength(column));
    }
    if (drawing_.carriageReturn && from != 1 && cost + 2 < best.cost) {
        if (drawing_.cursorForward) {
            consider(Along::ReturnForward, 1 + ControlLength(column - 1));
        }
        const int limit = best.cost - cost - 1;
        if (column - 1 < limit && CanRewriteGap(cells, 1, column, limit)) {
            consider(Along::ReturnRewrite, 1 + GlyphBytes(cells, 1, column));
        }
    }
}

int TerminalRenderer::GlyphBytes(const Cell* cells, int fromColumn, int toColumn) const {
    int bytes = 0;
    for (int column = fromColumn; column < toColumn; ++column) {
        bytes += glyphs_[cells[column - 1].character].length;
    }
    return bytes;
}

void TerminalRenderer::PutGlyphs(const Cell* cells, int fromColumn, int toColumn) {
    for (int column = fromColumn; column < toColumn; ++column) {
        const Glyph& glyph = glyphs_[cells[column - 1].character];
        std::memcpy(end_, glyph.bytes.data(), glyph.bytes.size());
        end_ += glyph.length;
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
        const int cost = ControlLength(count) + (last + 1 < ScreenColumns ? MoveCost : 0);
        if (cost < best) {
            best = cost;
            way = Way::Erase;
        }
    }
    if (repeats && count >= 2 && glyphLength + ControlLength(count - 1) < best) {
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
            Put(EraseToEndOfLine);
            return ScreenColumns;
        case Way::Erase:
            SetBackground(cell.attribute);
            PutControl(count, EraseCharactersFinal);
            return last + 1;
        case Way::Repeat:
            PutCell(cell);
            PutControl(count - 1, RepeatFinal);
            cursorColumn_ = last + 1 < ScreenColumns ? last + 2 : 0;
            return last + 1;
    }
    return last + 1;
}

// Draws the cells of the row that the terminal shows otherwise: each stretch of them after one
// cursor move, cell by cell, and a run of like cells as DrawRun finds cheapest.
void TerminalRenderer::DrawRow(const ScreenImage& screen, int row) {
    const Cell* cells = &screen.At(1, row);
    const Cell* shown = &shown_.At(1, row);
    const bool forced = forced_[row - 1];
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
                    glyphs_[next.character].length < ControlLength(1)) {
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
        drawn += forced_[first - 1] || differs_[first - 1] ? 1 : 0;
    }
    if (drawn < 2) {
        return;
    }
    MoveTo(screen, 1, first);
    SetBackground(attribute);
    Put(EraseBelow);
    for (int row = first; row <= ScreenRows; ++row) {
        std::memcpy(&shown_.At(1, row), &screen.At(1, row), ScreenColumns * sizeof(Cell));
        forced_[row - 1] = differs_[row - 1] = false;
    }
}

bool TerminalRenderer::RowDiffers(const ScreenImage& screen, int row) const {
    return std::memcmp(&shown_.At(1, row), &screen.At(1, row), ScreenColumns * sizeof(Cell)) != 0;
}

// What drawing the row of the new screen costs over what the terminal shows there, roughly.
int TerminalRenderer::RowCost(const ScreenImage& screen, int row) const {
    if (forced_[row - 1]) {
        return BlankRowCost(screen, row);
    }
    const int differing = DifferingCells(&screen.At(1, row), &shown_.At(1, row));
    return differing == 0 ? 0 : MoveCost + CellsCost(differing);
}

// What drawing the row costs over a row of blanks a block move brought in, roughly: in the
// current background where the terminal erases so, else in colours of its own, which means
// writing every cell.
int TerminalRenderer::BlankRowCost(const ScreenImage& screen, int row) const {
    const int written = NonBlankCells(&screen.At(1, row));
    if (ErasesInBackground()) {
        return written == 0 ? 0 : MoveCost + CellsCost(written);
    }
    const int blanks = drawing_.repeatCharacter ? 2 * MoveCost : ScreenColumns - written;
    return MoveCost + CellsCost(written) + blanks;
}

int TerminalRenderer::BlockMoveCost(int top, int bottom, int count, bool up) const {
    return ChooseBlockMove(drawing_, top, bottom, count, up).cost;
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

// Moves rows `top` to `bottom` of what the terminal shows up or down by `count` rows, on the
// terminal and in what the renderer knows of it; the rows left behind become blank.
void TerminalRenderer::MoveBlock(const ScreenImage& screen, int top, int bottom, int count,
                                 bool up) {
    const BlockMoveWay way = ChooseBlockMove(drawing_, top, bottom, count, up);
    if (way.kind == BlockMoveWay::Kind::None) {
        return;  // the terminal cannot: the rows are drawn instead
    }
    const int firstBlank = up ? bottom - count + 1 : top;
    if (ErasesInBackground()) {
        SetBackground(BlankAttribute(screen, firstBlank));
    }
    const bool region = way.kind != BlockMoveWay::Kind::Lines;
    if (region) {
        // DECSTBM; the cursor goes home.
        *end_++ = '\x1b';
        *end_++ = '[';
        PutNumber(top);
        *end_++ = ';';
        PutNumber(bottom);
        *end_++ = ScrollRegionFinal;
        cursorColumn_ = cursorRow_ = 1;
    }
    switch (way.kind) {
        case BlockMoveWay::Kind::None:
        case BlockMoveWay::Kind::Lines:
        case BlockMoveWay::Kind::RegionLines:
            MoveToRow(screen, top);
            PutControl(count, up ? DeleteLinesFinal : InsertLinesFinal);
            // Terminals differ on whether the cursor goes to column 1.
            cursorColumn_ = 0;
            break;
        case BlockMoveWay::Kind::RegionScroll:
            PutControl(count, up ? ScrollUpFinal : ScrollDownFinal);
            break;
        case BlockMoveWay::Kind::RegionIndex:
            MoveToRow(screen, up ? bottom : top);
            for (int n = 0; n < count; ++n) {
                Put(up ? LineFeed : ReverseIndex);
            }
            break;
    }
    if (region) {
        Put(ResetScrollRegion);
        cursorColumn_ = cursorRow_ = 1;
    }
    moved_ = true;

    // The same in what the renderer knows.
    const int kept = bottom - top + 1 - count;
    const int from = up ? top + count : top;
    const int to = up ? top : top + count;
    std::memmove(&shown_.At(1, to), &shown_.At(1, from),
                 static_cast<std::size_t>(kept * ScreenColumns) * sizeof(Cell));
    std::copy_n(shownHashes_.begin() + (from - 1), kept, shownHashes_.begin() + (to - 1));
    std::copy_n(forced_.begin() + (from - 1), kept, forced_.begin() + (to - 1));
    const Cell blank{static_cast<std::uint8_t>(Blank), static_cast<std::uint8_t>(attribute_)};
    // Without an erase in the current background the terminal's own colours fill the rows.
    const bool forced = !ErasesInBackground() || attribute_ == NoAttribute;
    std::fill_n(&shown_.At(1, firstBlank), ScreenColumns, blank);
    const std::uint64_t blankHash = forced ? 0 : RowHash(&shown_.At(1, firstBlank));
    for (int row = firstBlank; row < firstBlank + count; ++row) {
        if (row != firstBlank) {
            std::memcpy(&shown_.At(1, row), &shown_.At(1, firstBlank),
                        ScreenColumns * sizeof(Cell));
        }
        forced_[row - 1] = forced;
        shownHashes_[row - 1] = blankHash;
    }
    for (int row = top; row <= bottom; ++row) {
        differs_[row - 1] = RowDiffers(screen, row);
    }
}

// Finds rows of the last frame that this one shows shifted by the same amount, and moves them
// there on the terminal where that costs fewer bytes than drawing them: each move the one that
// saves most, until none saves anything. A block is found from a row that stands once in each
// frame, and reaches as far up and down as the rows agree.
void TerminalRenderer::MoveBlocks(const ScreenImage& screen) {
    if (!hashesKnown_) {
        for (int row = 1; row <= ScreenRows; ++row) {
            shownHashes_[row - 1] = RowHash(&shown_.At(1, row));
        }
    }
    RowHashes hashes = shownHashes_;
    for (int row = 1; row <= ScreenRows; ++row) {
        if (differs_[row - 1]) {
            hashes[row - 1] = RowHash(&screen.At(1, row));
        }
    }
    // What drawing each row costs, worked out when first needed (-1 until then).
    std::array<int, ScreenRows> cost{};
    for (int row = 1; row <= ScreenRows; ++row) {
        cost[row - 1] = hashes[row - 1] != shownHashes_[row - 1] ? -1 : 0;
    }
    const auto costOf = [&](int row) {
        if (cost[row - 1] < 0) {
            cost[row - 1] = RowCost(screen, row);
        }
        return cost[row - 1];
    };
    std::array<int, ScreenRows> blankCost;
    blankCost.fill(-1);
    // The changed rows that stand once in the new frame.
    const RowIndex newRows(hashes);
    std::array<int, ScreenRows> once;
    int onceCount = 0;
    for (int row = 1; row <= ScreenRows; ++row) {
        if (cost[row - 1] != 0 && newRows.Find(hashes[row - 1]) > 0) {
            once[onceCount++] = row;
        }
    }
    for (int moves = 0; moves < MostBlockMoves && onceCount > 0; ++moves) {
        const RowIndex shownRows(shownHashes_);
        int bestSaving = 0;
        int bestTop = 0, bestBottom = 0, bestCount = 0;
        bool bestUp = false;
        for (int index = 0; index < onceCount; ++index) {
            const int row = once[index];
            if (cost[row - 1] == 0) {
                continue;
            }
            const int source = shownRows.Find(hashes[row - 1]);
            if (source <= 0) {
                continue;
            }
            // The rows around that agree under the same shift, across a few changed rows that
            // agree with neither (drawn either way).
            const int shift = row - source;
            const auto agrees = [&](int r) {
                return r >= 1 && r <= ScreenRows && r - shift >= 1 && r - shift <= ScreenRows &&
                       shownHashes_[r - shift - 1] == hashes[r - 1];
            };
            const auto changed = [&](int r) { return hashes[r - 1] != shownHashes_[r - 1]; };
            int saved = costOf(row);
            const auto extend = [&](int from, int step) {
                while (true) {
                    int next = from + step;
                    for (int gap = 0; gap < MostRowsBetween && !agrees(next) && next >= 1 &&
                                      next <= ScreenRows && changed(next);
                         ++gap) {
                        next += step;
                    }
                    if (!agrees(next)) {
                        return from;
                    }
                    from = next;
                    saved += costOf(from);
                }
            };
            const int a = extend(row, -1);
            const int b = extend(row, 1);
            const bool up = shift < 0;
            const int count = up ? -shift : shift;
            const int top = up ? a : a - count;
            const int bottom = up ? b + count : b;
            const int blankFrom = up ? b + 1 : top;
            int lost = 0;
            for (int blank = blankFrom; blank < blankFrom + count; ++blank) {
                if (blankCost[blank - 1] < 0) {
                    blankCost[blank - 1] = BlankRowCost(screen, blank);
                }
                lost += blankCost[blank - 1] - costOf(blank);
            }
            const int moveCost = BlockMoveCost(top, bottom, count, up);
            const int saving = saved - lost - moveCost;
            if (moveCost >= 0 && saving > bestSaving) {
                bestSaving = saving;
                bestTop = top;
                bestBottom = bottom;
                bestCount = count;
                bestUp = up;
            }
        }
        if (bestSaving <= 0) {
            break;
        }
        MoveBlock(screen, bestTop, bestBottom, bestCount, bestUp);
        for (int row = bestTop; row <= bestBottom; ++row) {
            cost[row - 1] = hashes[row - 1] != shownHashes_[row - 1] ? -1 : 0;
        }
    }
    shownHashes_ = hashes;  // what the terminal will show once the frame is drawn
    hashesKnown_ = true;
}

void TerminalRenderer::Render(const ScreenImage& screen, std::string& out) {
    const int cursorColumn = ClampedColumn(screen);
    const int cursorRow = ClampedRow(screen);
    if (known_ && cursorRow_ == cursorRow && cursorColumn_ == cursorColumn &&
        std::memcmp(shown_.cells.data(), screen.cells.data(), sizeof screen.cells) == 0) {
        return;
    }
    char* const begin = buffer_.data() + HideCursor.size();
    end_ = begin;
    moved_ = false;
    textAfterMove_ = false;
    if (!known_) {
        // Every cell is drawn; the colours are unknown, so the first change starts with a
        // reset, and the cursor is somewhere unknown: hidden while drawing.
        Put(AutoWrapOff);
        attribute_ = NoAttribute;
        cursorColumn_ = cursorRow_ = 0;
        forced_.fill(true);
        differs_.fill(true);
        hashesKnown_ = false;
        moved_ = true;
    } else {
        forced_.fill(false);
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
            hashesKnown_ = false;
        }
    }
    if (drawing_.eraseBelow && ErasesInBackground()) {
        EraseBlankBottom(screen);
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        if (forced_[row - 1] || differs_[row - 1]) {
            DrawRow(screen, row);
        }
    }
    const bool drew = end_ != begin;
    MoveTo(screen, cursorColumn, cursorRow);
    char* start = begin;
    // Text typed at the cursor needs no hiding: the cursor only moves on with it.
    if ((drew && moved_) || textAfterMove_) {
        start -= HideCursor.size();
        std::memcpy(start, HideCursor.data(), HideCursor.size());
        Put(ShowCursor);
    }
    out.append(start, static_cast<std::size_t>(end_ - start));
    // The terminal now shows the frame: the rows that differed are taken over.
    for (int row = 1; row <= ScreenRows; ++row) {
        if (differs_[row - 1]) {
            std::memcpy(&shown_.At(1, row), &screen.At(1, row), ScreenColumns * sizeof(Cell));
        }
    }
    known_ = true;
}

void TerminalRenderer::RenderTooSmall(int columns, int rows, std::string& out) {
    Invalidate();
    out += HideCursor;
    out += ResetColours;
    out += AutoWrapOff;
    out += ClearScreen;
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
