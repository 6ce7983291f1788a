// The real terminal: raw mode, the screen image drawn with escape sequences, keys decoded into
// PC keys, the system date and the wait, Ctrl-C, SIGINT and SIGTERM as the break. The terminal
// is put back exactly as it was on every way out, and no terminal that stops reading can hold
// the program once it is asked to end.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_abilities.h"
#include "terminal/terminal_renderer.h"
#include "terminal/tty_output.h"

namespace videoklub {

class TtyTerminal : public Terminal {
  public:
    // Takes over standard input and output; sets up raw mode when standard input is a
    // terminal. Only one may exist at a time: it owns the process's signal handlers.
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
    bool BreakFromOutside() override { return breakFromOutside_; }
    void Bell() override;

    // Puts the terminal back in the modes it had before (colours reset, auto-wrap on, cursor
    // shown and left where the console's cursor stood) and the signals as they were. On a
    // terminal too small for the screen the message about its size is replaced by the text of
    // the last screen. Safe to call more than once.
    void Restore();

  private:
    using Clock = std::chrono::steady_clock;

    // Waits at most `timeoutMs` (-1: without end) for input or a signal, then takes in
    // whatever has come.
    void Pump(int timeoutMs);
    void ReadInput();
    // Queues decoded keys: a break ends the queue; at a terminal, keys beyond the queue's room
    // ring the bell and keys typed while the window is too small for the screen are dropped.
    // Keys from a file or a pipe are all queued: it is read only as far as the queue has room.
    void TakeKeys(const std::vector<Key>& decoded);
    bool WindowTooSmall() const;
    void HandleSignals();
    void Draw();
    // Draws again after a resize or a resume, once the program waits.
    void DrawIfDue();
    void OutputFailed();
    void WriteOut(const std::string& bytes);
    // Milliseconds until the decoder's pending sequence expires; -1 when nothing is pending.
    int DecoderTimeoutMs() const;

    bool inputIsTerminal_ = false;
    bool outputIsTerminal_ = false;
    bool restored_ = false;
    bool inputEnded_ = false;
    bool outputDead_ = false;
    bool breakPending_ = false;
    // A SIGTERM, a hang-up or a terminal that went away, not the operator's break.
    bool breakFromOutside_ = false;

    TerminalAbilities abilities_;
    KeyDecoder decoder_;
    TerminalRenderer renderer_;
    TtyOutput output_;
    std::deque<Key> keys_;
    Clock::time_point lastByte_{};
    Clock::time_point lastPump_{};

    // The last image the console asked to show, drawn again after a resize or a resume.
    std::optional<ScreenImage> lastImage_;
    // The size the "too small" message was drawn for; 0 while the screen itself is shown.
    int tooSmallColumns_ = 0;
    int tooSmallRows_ = 0;
    // The window is too small for the screen: typed keys are dropped.
    bool windowTooSmall_ = false;
    // The terminal around the screen may hold someone else's text (at the start, after a
    // resize or a resume).
    bool clearOutside_ = true;
    bool redrawDue_ = false;
};

}  // namespace videoklub
