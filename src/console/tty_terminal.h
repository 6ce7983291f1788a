// The real terminal: raw mode, the screen image drawn with escape sequences, keys decoded into
// PC keys, the system date and the wait, Ctrl-C and SIGINT as the break. The terminal is put
// back exactly as it was on every way out.
#pragma once

#include <cstdint>
#include <optional>

#include "console/terminal.h"

namespace videoklub {

class TtyTerminal : public Terminal {
public:
    // Takes over standard input and output; sets up raw mode when they are terminals.
    TtyTerminal();
    ~TtyTerminal() override;  // Restore()
    TtyTerminal(const TtyTerminal&) = delete;
    TtyTerminal& operator=(const TtyTerminal&) = delete;

    void Show(const ScreenImage& screen) override;
    std::optional<Key> PollKey() override;
    std::optional<Key> WaitKey() override;
    void Wait(std::uint16_t milliseconds) override;
    CalendarDate Today() override;
    bool BreakPending() override;

    // Puts the terminal back in the modes it had before (colours reset, cursor shown and left
    // where the console's cursor stood). Safe to call more than once.
    void Restore();
};

}  // namespace videoklub
