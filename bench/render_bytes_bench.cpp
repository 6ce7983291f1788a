// The bytes the terminal gets over one scripted session, set against two references: the least
// a renderer that sends only the changed cells could send, and a whole repaint of every frame.
//
// The session runs the real program (RunProgram) on empty data files in a temporary directory,
// with a terminal that types one key after each screen it is shown, and keeps every frame the
// console hands to Show, plus the farewell screen that main shows at the end. The session walks
// the menus: main menu, films menu and back, members menu and back, films menu and back, a few
// keys the main menu ignores, then the end of work.
//
// The counters (exact figures in the label):
//
//   bytes                    what TerminalRenderer sends for the session (UTF-8, 16 colours)
//   lower_bound              reference (a), see LowerBound below
//   full_repaint             reference (b): Invalidate() before every frame's Render
//   ratio_to_lower_bound     bytes / lower_bound
//   factor_fewer_than_full   full_repaint / bytes
//
// and the parts of both, so that an excess can be traced to where it comes from:
//
//   sent_*   the renderer's bytes by kind: cursor moves (CUP, CUF, CR), colours (SGR), text
//            (glyphs, including unchanged cells written again instead of a move), cursor
//            hide/show (DECTCEM), the repaint set-up (auto-wrap off, clear screen) and any
//            other sequence
//   lb_*     the lower bound's moves, glyphs and colours
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen_image.h"
#include "console/stops.h"
#include "console/terminal.h"
#include "shell/program.h"
#include "terminal/glyph_table.h"
#include "terminal/terminal_renderer.h"

namespace {

using namespace videoklub;

// 1 films menu, 7 back; 2 members menu, 8 back; 1, 7 again; keys the main menu
// ignores (each shows the same screen once more); 3 ends the work.
constexpr std::string_view SessionKeys = "17281790x 3";

constexpr TerminalAbilities Abilities{Charset::Utf8, ColourDepth::Sixteen};

// Types the next key of its script each time the program waits, after showing
// it the screen: never a key typed ahead, so every screen the operator would
// see is a frame.
class RecordingTerminal : public Terminal {
  public:
    explicit RecordingTerminal(std::string_view keys) : keys_(keys) {}

    void Show(const ScreenImage& screen) override { frames.push_back(screen); }
    std::optional<Key> PollKey() override { return std::nullopt; }
    std::optional<Key> WaitKey() override {
        if (next_ == keys_.size()) {
            return std::nullopt;
        }
        return Key{static_cast<std::uint8_t>(keys_[next_++]), 0};
    }
    void Wait(std::uint16_t) override {}
    CalendarDate Today() override { return {2026, 1, 15, 4}; }
    bool BreakPending() override { return false; }

    bool ScriptDone() const { return next_ == keys_.size(); }

    std::vector<ScreenImage> frames;

  private:
    std::string_view keys_;
    std::size_t next_ = 0;
};

struct Session {
    std::vector<ScreenImage> frames;
    std::string error;  // empty when the session ran as scripted
};

Session RecordSession() {
    Session session;
    std::string pattern = (std::filesystem::temp_directory_path() / "videoklub-bench-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        session.error = "cannot make a temporary directory";
        return session;
    }
    const std::filesystem::path directory = pattern;
    std::ofstream(directory / "Filmovi.dat", std::ios::binary).flush();
    std::ofstream(directory / "Clanovi.dat", std::ios::binary).flush();
    RecordingTerminal terminal(SessionKeys);
    Console console(terminal);
    try {
        RunProgram(console, directory.string());
        terminal.Show(console.Screen());  // the farewell screen, as main shows it
        if (!terminal.ScriptDone()) {
            session.error = "the program ended before the script did";
        }
    } catch (const ProgramStop& stop) {
        session.error =
            "the program stopped: status " + std::to_string(stop.status) + " " + stop.report;
    }
    std::filesystem::remove_all(directory);
    session.frames = std::move(terminal.frames);
    return session;
}

const Session& RecordedSession() {
    static const Session session = RecordSession();
    return session;
}

std::size_t DecimalDigits(int value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

std::size_t Utf8Length(char32_t character) {
    return character < 0x80 ? 1 : character < 0x800 ? 2 : 3;
}

// SGR parameters on a 16-colour terminal: foreground 30-37 or 90-97, background
// 40-47 (two digits each), blink 5 on and 25 off.
std::size_t ColourChangeLength(std::optional<std::uint8_t> from, std::uint8_t to) {
    std::size_t parameters = 0;
    std::size_t digits = 0;
    auto add = [&](std::size_t length) {
        ++parameters;
        digits += length;
    };
    if (!from) {
        add(1);  // 0: reset, as the terminal's colours are unknown
        add(2);
        add(2);
        if (BlinkOf(to)) {
            add(1);
        }
    } else {
        if (ForegroundOf(*from) != ForegroundOf(to)) {
            add(2);
        }
        if (BackgroundOf(*from) != BackgroundOf(to)) {
            add(2);
        }
        if (BlinkOf(*from) != BlinkOf(to)) {
            add(BlinkOf(to) ? 1 : 2);
        }
    }
    if (parameters == 0) {
        return 0;
    }
    return 2 + digits + (parameters - 1) + 1;  // ESC [ params separated by ; m
}

// Reference (a), the least bytes for sending only the changed cells, counted
// per frame against the frame before (every cell of the first frame counts as
// changed):
//   moves:   for each run of changed cells in a row (a run ends at an unchanged
//   cell or the end
//            of the row), one absolute cursor position ESC [ r ; c H with both
//            numbers written out: 4 + digits(r) + digits(c) bytes;
//   glyphs:  each changed cell's character in UTF-8 (1 to 3 bytes);
//   colours: for each changed cell whose colour differs from the cell written
//   before it (in
//            this frame or an earlier one), the shortest SGR that sets the
//            parts that differ (ColourChangeLength); the very first cell of the
//            session sets all parts after a reset.
// Nothing else counts: no cursor hiding, no mode setting, no final cursor
// placement. It is the bound of that way of drawing, not of every way: a
// renderer that moves with a carriage return or a relative move, or writes a
// short gap of unchanged cells again instead of moving, can come in under it.
struct LowerBound {
    std::size_t moves = 0;
    std::size_t glyphs = 0;
    std::size_t colours = 0;
    std::size_t Total() const { return moves + glyphs + colours; }
};

LowerBound ComputeLowerBound(const std::vector<ScreenImage>& frames) {
    LowerBound bound;
    std::optional<std::uint8_t> written;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const ScreenImage& frame = frames[index];
        const ScreenImage* before = index == 0 ? nullptr : &frames[index - 1];
        auto changed = [&](int column, int row) {
            return before == nullptr || before->At(column, row) != frame.At(column, row);
        };
        for (int row = 1; row <= ScreenRows; ++row) {
            int column = 1;
            while (column <= ScreenColumns) {
                if (!changed(column, row)) {
                    ++column;
                    continue;
                }
                bound.moves += 4 + DecimalDigits(row) + DecimalDigits(column);
                for (; column <= ScreenColumns && changed(column, row); ++column) {
                    const Cell& cell = frame.At(column, row);
                    bound.colours += ColourChangeLength(written, cell.attribute);
                    written = cell.attribute;
                    bound.glyphs += Utf8Length(Cp437ToUnicode(cell.character));
                }
            }
        }
    }
    return bound;
}

// The renderer's bytes by kind. Glyphs never hold a control byte, so every ESC
// and CR is the renderer's own.
struct SentBytes {
    std::size_t moves = 0;
    std::size_t colours = 0;
    std::size_t text = 0;
    std::size_t cursorHideShow = 0;
    std::size_t setup = 0;
    std::size_t other = 0;
    std::size_t Total() const { return moves + colours + text + cursorHideShow + setup + other; }
};

void Classify(std::string_view bytes, SentBytes& sent) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] == '\r') {
            ++sent.moves;
            ++at;
            continue;
        }
        if (bytes[at] != '\x1b' || at + 1 >= bytes.size() || bytes[at + 1] != '[') {
            ++sent.text;
            ++at;
            continue;
        }
        std::size_t end = at + 2;
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 ||
                                      static_cast<unsigned char>(bytes[end]) > 0x7E)) {
            ++end;
        }
        if (end == bytes.size()) {
            sent.other += end - at;
            break;
        }
        const std::string_view sequence = bytes.substr(at, end + 1 - at);
        const char final = bytes[end];
        if (sequence == "\x1b[?25l" || sequence == "\x1b[?25h") {
            sent.cursorHideShow += sequence.size();
        } else if (sequence == "\x1b[?7l" || sequence == "\x1b[2J") {
            sent.setup += sequence.size();
        } else if (final == 'H' || final == 'C') {
            sent.moves += sequence.size();
        } else if (final == 'm') {
            sent.colours += sequence.size();
        } else {
            sent.other += sequence.size();
        }
        at = end + 1;
    }
}

struct Measurement {
    SentBytes sent;
    std::size_t fullRepaint = 0;
    std::size_t changedFrames = 0;  // frames for which the renderer sent anything
    LowerBound bound;
};

Measurement Measure(const std::vector<ScreenImage>& frames) {
    Measurement measurement;
    TerminalRenderer renderer(Abilities);
    std::string out;
    for (const ScreenImage& frame : frames) {
        out.clear();
        renderer.Render(frame, out);
        Classify(out, measurement.sent);
        measurement.changedFrames += out.empty() ? 0 : 1;
    }
    TerminalRenderer repainter(Abilities);
    for (const ScreenImage& frame : frames) {
        out.clear();
        repainter.Invalidate();
        repainter.Render(frame, out);
        measurement.fullRepaint += out.size();
    }
    measurement.bound = ComputeLowerBound(frames);
    return measurement;
}

double AsCounter(std::size_t value) {
    return static_cast<double>(value);
}

void ReportMeasurement(benchmark::State& state, const Measurement& m, std::size_t frames) {
    const double bytes = AsCounter(m.sent.Total());
    const double bound = AsCounter(m.bound.Total());
    const double full = AsCounter(m.fullRepaint);
    state.counters["bytes"] = bytes;
    state.counters["lower_bound"] = bound;
    state.counters["full_repaint"] = full;
    state.counters["ratio_to_lower_bound"] = bytes / bound;
    state.counters["factor_fewer_than_full"] = full / bytes;
    state.counters["frames"] = AsCounter(frames);
    state.counters["changed_frames"] = AsCounter(m.changedFrames);
    state.counters["sent_moves"] = AsCounter(m.sent.moves);
    state.counters["sent_colours"] = AsCounter(m.sent.colours);
    state.counters["sent_text"] = AsCounter(m.sent.text);
    state.counters["sent_cursor_hide_show"] = AsCounter(m.sent.cursorHideShow);
    state.counters["sent_setup"] = AsCounter(m.sent.setup);
    state.counters["sent_other"] = AsCounter(m.sent.other);
    state.counters["lb_moves"] = AsCounter(m.bound.moves);
    state.counters["lb_glyphs"] = AsCounter(m.bound.glyphs);
    state.counters["lb_colours"] = AsCounter(m.bound.colours);
    state.SetLabel("bytes=" + std::to_string(m.sent.Total()) +
                   " lower_bound=" + std::to_string(m.bound.Total()) +
                   " full_repaint=" + std::to_string(m.fullRepaint));
}

// Times the session's frames through one renderer, as the terminal draws them.
void BM_RenderSession(benchmark::State& state) {
    const Session& session = RecordedSession();
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    std::string out;
    for (auto _ : state) {
        TerminalRenderer renderer(Abilities);
        std::size_t total = 0;
        for (const ScreenImage& frame : session.frames) {
            out.clear();
            renderer.Render(frame, out);
            total += out.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(session.frames.size()));
    ReportMeasurement(state, Measure(session.frames), session.frames.size());
}
BENCHMARK(BM_RenderSession);

// Times the same frames each repainted whole, for comparison.
void BM_FullRepaintSession(benchmark::State& state) {
    const Session& session = RecordedSession();
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    std::string out;
    std::size_t total = 0;
    for (auto _ : state) {
        TerminalRenderer renderer(Abilities);
        total = 0;
        for (const ScreenImage& frame : session.frames) {
            out.clear();
            renderer.Invalidate();
            renderer.Render(frame, out);
            total += out.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(session.frames.size()));
    state.counters["full_repaint"] = AsCounter(total);
}
BENCHMARK(BM_FullRepaintSession);

}  // namespace

BENCHMARK_MAIN();
