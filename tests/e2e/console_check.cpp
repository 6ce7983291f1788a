// A small program for the end-to-end tests: it draws a framed window on the real terminal,
// writes a text that holds control bytes and escape sequences, reads a line with the line
// editor and shows it, shows the genre legend, then waits for a key. The tests look at how the
// terminal shows it.
#include <string_view>

#include "console/console.h"
#include "console/screens.h"
#include "films/film_questions.h"
#include "terminal/terminal_program.h"

namespace {

// Escape, a title change (OSC 0), an erase of the whole display (ED 2) and a bell, as a text
// of the data might hold them: the console has to show them as glyphs, never send them on.
constexpr std::string_view ControlText = "Kontrolni znaci: [\x1b]0;HACKED\x07][\x1b[2J][\x07]";

void Run(videoklub::Console& console) {
    videoklub::DrawFramedWindow(console, 1, 1, videoklub::ScreenColumns, videoklub::ScreenRows,
                                videoklub::ColourBlue, " PROVERA KONZOLE ");
    console.WriteText(ControlText);
    console.EndLine();
    console.WriteText("Unesite red: ");
    const auto line = console.ReadLine<40>();
    console.WriteText("Procitano: [");
    console.WriteText(line);
    console.WriteText("]");
    console.EndLine();
    videoklub::ShowGenreLegend(console);
    console.EndLine();
    console.WriteText("Pritisnite taster.");
    console.ReadKey();
}

}  // namespace

int main() {
    return videoklub::RunOnTerminal(Run);
}
