// The bytes the terminal gets over scripted sessions of the program, set against the curses
// library drawing exactly the same frames on the same terminal type (xterm-256color, 80x25).
//
// Each session runs the real program (RunProgram) in a temporary directory, on empty data
// files or on the demo club, with a terminal that types one key after each screen it is shown,
// and keeps every frame the console hands to Show, plus the farewell screen that main shows at
// the end. The sessions:
//   menu      empty files: 1 films menu, 7 back, 2 members menu, 8 back, 1, 7 again, two keys
//             the main menu ignores, 3 the end of work
//   listing   the demo club: the films menu, the listing of all films, a key after each card,
//             back, the end of work
//   typing    the demo club: a new film typed in, a key at a time (catalogue number, title,
//             cast, genre), back, the end of work
//   rental    the demo club: a member rents a cassette (card number, title typed a key at a
//             time, no second one) and returns it, back, the end of work
//
// Both sides draw every frame into the tests' small terminal, which must then show the frame
// cell for cell (the program's bytes read strictly, curses' leniently, both erasing in the
// current background as xterm does). The counters leave out each side's first frame, which
// holds its set-up:
//   program_bytes   what TerminalRenderer sends, with the abilities of the terminfo entry
//   curses_bytes    what ncursesw sends (newterm, bkgd, one wnoutrefresh and doupdate a frame)
//   ratio           program_bytes / curses_bytes
// Before the timings the program prints the figures of every session and of every frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/stops.h"
#include "console/console.h"
#include "console/screen_image.h"
#include "console/terminal.h"
#include "curses_reference.h"
#include "shell/demo_club.h"
#include "shell/program.h"
#include "support/ansi_screen.h"
#include "support/console_frame.h"
#include "support/screen_difference.h"
#include "terminal/terminal_abilities.h"
#include "terminal/terminal_renderer.h"
#include "terminal/terminfo_entry.h"

namespace {

using namespace videoklub;

constexpr const char* TerminalType = "xterm-256color";
constexpr char EnterKey = 13;
constexpr char EnterInScript = '~';  // stands for Enter in the key scripts below

struct SessionScript {
    const char* name;
    bool demoClub;
    std::string_view keys;
};

constexpr SessionScript Scripts[] = {
    {"menu", false, "1728179x3"},
    {"listing", true, "15xxxxxxxx73"},
    {"typing", true, "11VK-201~NOVI FILM~Ana Anic~K~x73"},
    {"rental", true, "24102~leto na dunavu~n~x5102~xx83"},
};

// Types the next key of its script each time the program waits, after showing it the screen:
// never a key typed ahead, so every screen the operator would see is a frame.
class RecordingTerminal : public Terminal {
  public:
    explicit RecordingTerminal(std::string_view keys) : keys_(keys) {}

    void Show(const ScreenImage& screen) override { frames.push_back(screen); }
    std::optional<Key> PollKey() override { return std::nullopt; }
    std::optional<Key> WaitKey() override {
        if (next_ == keys_.size()) {
            return std::nullopt;
        }
        const char key = keys_[next_++];
        return Key{static_cast<std::uint8_t>(key == EnterInScript ? EnterKey : key), 0};
    }
    void Wait(std::uint16_t) override {}
    CalendarDate Today() override { return {2026, 1, 15, 4}; }
    bool BreakPending() override { return false; }
    void Bell() override {}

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

Session RecordSession(const SessionScript& script) {
    Session session;
    std::string pattern = (std::filesystem::temp_directory_path() / "videoklub-bench-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        session.error = "cannot make a temporary directory";
        return session;
    }
    const std::filesystem::path directory = pattern;
    if (script.demoClub) {
        WriteDemoClub(directory.string());
    } else {
        std::ofstream(directory / "Filmovi.dat", std::ios::binary).flush();
        std::ofstream(directory / "Clanovi.dat", std::ios::binary).flush();
    }
    RecordingTerminal terminal(script.keys);
    Console console(terminal);
    try {
        test::RunProgramOn(console, directory.string());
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

TerminalAbilities XtermAbilities() {
    TerminalAbilities abilities{Charset::Utf8, ColourDepth::Sixteen, BasicDrawing};
    if (const std::optional<TerminfoEntry> entry = ReadTerminfoEntry(TerminalType)) {
        abilities.drawing = DrawingAbilitiesOf(*entry);
    }
    return abilities;
}

// Feeds the frames' bytes to a small terminal and checks it shows each frame; empty when it
// does, else the first frame that it does not.
std::string ReadBack(const std::vector<ScreenImage>& frames, const std::vector<std::string>& bytes,
                     bool strict, bool backgroundColourErase) {
    test::AnsiScreen terminal(ScreenColumns, ScreenRows,
                              {.backgroundColourErase = backgroundColourErase, .strict = strict});
    for (std::size_t index = 0; index < frames.size(); ++index) {
        terminal.Feed(bytes[index]);
        if (!terminal.Faults().empty()) {
            return "frame " + std::to_string(index) + ": " + terminal.Faults().front();
        }
        const std::string difference =
            test::ScreenDifference(terminal, frames[index], Charset::Utf8);
        if (!difference.empty()) {
            return "frame " + std::to_string(index) + ": " + difference;
        }
    }
    return "";
}

struct Measurement {
    std::string name;
    std::vector<std::size_t> programFrames;
    std::vector<std::size_t> cursesFrames;
    std::size_t program = 0;  // without the first frame
    std::size_t curses = 0;
    std::string error;
    double Ratio() const { return static_cast<double>(program) / static_cast<double>(curses); }
};

Measurement Measure(const SessionScript& script, const Session& session) {
    Measurement measurement{script.name, {}, {}, 0, 0, session.error};
    if (!measurement.error.empty()) {
        return measurement;
    }
    const TerminalAbilities abilities = XtermAbilities();
    TerminalRenderer renderer(abilities);
    std::vector<std::string> programBytes;
    for (const ScreenImage& frame : session.frames) {
        std::string out;
        renderer.Render(frame, out);
        programBytes.push_back(std::move(out));
    }
    const CursesDrawing curses = DrawWithCurses(session.frames, TerminalType);
    if (!curses.error.empty()) {
        measurement.error = curses.error;
        return measurement;
    }
    const bool bce = abilities.drawing.backgroundColourErase;
    if (const std::string wrong = ReadBack(session.frames, programBytes, true, bce);
        !wrong.empty()) {
        measurement.error = "the program's bytes, " + wrong;
        return measurement;
    }
    if (const std::string wrong = ReadBack(session.frames, curses.frames, false, bce);
        !wrong.empty()) {
        measurement.error = "curses' bytes, " + wrong;
        return measurement;
    }
    for (std::size_t index = 0; index < session.frames.size(); ++index) {
        measurement.programFrames.push_back(programBytes[index].size());
        measurement.cursesFrames.push_back(curses.frames[index].size());
        if (index > 0) {
            measurement.program += programBytes[index].size();
            measurement.curses += curses.frames[index].size();
        }
    }
    return measurement;
}

struct Recorded {
    std::vector<Session> sessions;
    std::vector<Measurement> measurements;
};

const Recorded& Recordings() {
    static const Recorded recorded = [] {
        Recorded all;
        for (const SessionScript& script : Scripts) {
            all.sessions.push_back(RecordSession(script));
            all.measurements.push_back(Measure(script, all.sessions.back()));
        }
        return all;
    }();
    return recorded;
}

void PrintMeasurements() {
    std::printf("Bytes after the first frame, on %s 80x25 (program / curses):\n", TerminalType);
    for (const Measurement& m : Recordings().measurements) {
        if (!m.error.empty()) {
            std::printf("  %-8s failed: %s\n", m.name.c_str(), m.error.c_str());
            continue;
        }
        std::printf("  %-8s %2zu frames  program %6zu  curses %6zu  ratio %.3f\n", m.name.c_str(),
                    m.programFrames.size(), m.program, m.curses, m.Ratio());
        std::printf("           per frame:");
        for (std::size_t index = 0; index < m.programFrames.size(); ++index) {
            std::printf(" %zu/%zu", m.programFrames[index], m.cursesFrames[index]);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Times the program's renderer over a session's frames, as the terminal draws them.
void BM_RenderSession(benchmark::State& state) {
    const std::size_t index = static_cast<std::size_t>(state.range(0));
    const Session& session = Recordings().sessions[index];
    const Measurement& measurement = Recordings().measurements[index];
    if (!measurement.error.empty()) {
        state.SkipWithError(measurement.error.c_str());
        return;
    }
    const TerminalAbilities abilities = XtermAbilities();
    std::string out;
    for (auto _ : state) {
        TerminalRenderer renderer(abilities);
        std::size_t total = 0;
        for (const ScreenImage& frame : session.frames) {
            out.clear();
            renderer.Render(frame, out);
            total += out.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(session.frames.size()));
    state.SetLabel(measurement.name);
    state.counters["program_bytes"] = static_cast<double>(measurement.program);
    state.counters["curses_bytes"] = static_cast<double>(measurement.curses);
    state.counters["ratio"] = measurement.Ratio();
}
BENCHMARK(BM_RenderSession)->DenseRange(0, static_cast<int>(std::size(Scripts)) - 1);

}  // namespace

int main(int argc, char** argv) {
    PrintMeasurements();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
