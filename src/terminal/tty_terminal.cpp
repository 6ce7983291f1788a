// The terminal the operator works at. Standard input is switched to raw mode; the screen is
// drawn on standard output by the renderer; signals reach the waiting loop through a self-pipe
// (tty_signals.h), so waiting for a key or inside a delay blocks in poll() and uses no CPU.
#include "terminal/tty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "terminal/eight_bit_charset.h"
#include "terminal/escape_sequences.h"
#include "terminal/plain_screen.h"
#include "terminal/tty_signals.h"

namespace videoklub {
namespace {

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

// Output that is no terminal (a file, a pipe) gets only the sequences every terminal has, so
// that the farewell line stands in it as plain text.
TerminalAbilities AbilitiesFromEnvironment(bool outputIsTerminal) {
    TerminalEnvironment environment;
    environment.lcAll = Environment("LC_ALL");
    environment.lcCtype = Environment("LC_CTYPE");
    environment.lang = Environment("LANG");
    environment.term = Environment("TERM");
    environment.colorTerm = Environment("COLORTERM");
    environment.charsetOverride = Environment(std::string(CharsetOverrideVariable).c_str());
    const std::optional<TerminfoEntry> entry =
        outputIsTerminal ? ReadTerminfoEntry(environment.term) : std::nullopt;
    environment.terminfo = entry ? &*entry : nullptr;
    return DetectAbilities(environment);
}

// The wake-up pipe never stands in for a closed standard descriptor: keys would be read from
// it and the screen written into it.
int AboveStandardDescriptors(int fd) {
    if (fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// The upper half of the locale's character set, for a terminal that speaks no UTF-8.
UpperHalf LocaleUpperHalf() {
    std::string_view locale = Environment("LC_ALL");
    if (locale.empty()) {
        locale = Environment("LC_CTYPE");
    }
    if (locale.empty()) {
        locale = Environment("LANG");
    }
    return UpperHalfOf(CodesetOfLocale(locale));
}

// How the keys' bytes are read: a file of keys holds code-page bytes, a terminal sends UTF-8
// or the characters of its locale's 8-bit set.
KeyDecoder DecoderFor(bool inputIsTerminal, Charset charset) {
    if (!inputIsTerminal) {
        return KeyDecoder(InputEncoding::Bytes);
    }
    if (charset == Charset::Utf8) {
        return KeyDecoder(InputEncoding::Utf8);
    }
    return KeyDecoder(InputEncoding::EightBit, LocaleUpperHalf());
}

// Keys typed ahead at a terminal beyond this many are not taken: the bell rings for them
// instead. A file of keys is read no further than this many keys ahead; each of its bytes is at
// most one key, so the few bytes an unfinished sequence held back are all it can go beyond.
constexpr std::size_t MaxKeysAhead = 4096;
// The most bytes taken from the input at once.
constexpr std::size_t ReadSize = 4096;

}  // namespace

TtyTerminal::TtyTerminal()
    : inputIsTerminal_(::isatty(STDIN_FILENO) == 1),
      outputIsTerminal_(::isatty(STDOUT_FILENO) == 1),
      abilities_(AbilitiesFromEnvironment(outputIsTerminal_)),
      decoder_(DecoderFor(inputIsTerminal_, abilities_.charset)),
      renderer_(abilities_),
      output_(STDOUT_FILENO) {
    ttySignals = TtySignalState{};
    ttySignals.outputFd = output_.Descriptor();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
        ttySignals.wakeRead = AboveStandardDescriptors(pipeFds[0]);
        ttySignals.wakeWrite = AboveStandardDescriptors(pipeFds[1]);
    }
    if (inputIsTerminal_ && ::tcgetattr(STDIN_FILENO, &ttySignals.original) == 0) {
        ttySignals.haveOriginal = 1;
    }
    InstallSignalHandlers();
    TakeModes();
    windowTooSmall_ = WindowTooSmall();
}

TtyTerminal::~TtyTerminal() {
    Restore();
}

void TtyTerminal::Restore() {
    if (restored_) {
        return;
    }
    restored_ = true;
    if (ttySignals.drawn != 0) {
        // Colours, auto-wrap and the cursor go back on every way out, a hang-up included: a
        // terminal that is gone takes nothing, and that is no fault now.
        std::string out(TerminalRenderer::RestoreSequence());
        if (tooSmallColumns_ != 0 && lastImage_ && !outputDead_) {
            // The message about the size gives way to the text of the screen, so that the
            // farewell line or the "^C" stands on its own line with the cursor below it.
            AppendPlainScreen(*lastImage_, abilities_.charset, out);
        }
        output_.Write(out, ttySignals.wakeRead, ttySignals.stopWriting);
        ttySignals.drawn = 0;
    }
    GiveBackModes();
    RemoveSignalHandlers();
    if (ttySignals.wakeRead >= 0) {
        ::close(ttySignals.wakeRead);
        ::close(ttySignals.wakeWrite);
        ttySignals.wakeRead = ttySignals.wakeWrite = -1;
    }
}

void TtyTerminal::WriteOut(const std::string& bytes) {
    if (outputDead_ || bytes.empty()) {
        return;
    }
    ttySignals.drawn = 1;
    // A write given up at the deadline needs nothing more: the program is on its way out.
    if (output_.Write(bytes, ttySignals.wakeRead, ttySignals.stopWriting) == WriteResult::Failed) {
        OutputFailed();
    }
}

void TtyTerminal::Draw() {
    if (!lastImage_ || restored_) {
        return;
    }
    int columns = ScreenColumns;
    int rows = ScreenRows;
    // An output that is no terminal (a file, a pipe) takes the screen at its own size.
    winsize size{};
    if (outputIsTerminal_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    std::string out;
    if (columns < ScreenColumns || rows < ScreenRows) {
        // No key is acted on while the operator cannot see the screen; from here until the
        // window is large enough again they are dropped.
        windowTooSmall_ = true;
        if (inputIsTerminal_) {
            keys_.clear();
        }
        if (columns != tooSmallColumns_ || rows != tooSmallRows_) {
            renderer_.RenderTooSmall(columns, rows, out);
            tooSmallColumns_ = columns;
            tooSmallRows_ = rows;
        }
    } else {
        windowTooSmall_ = false;
        tooSmallColumns_ = tooSmallRows_ = 0;
        if (clearOutside_ && (columns > ScreenColumns || rows > ScreenRows)) {
            // The screen stands at the top-left of a larger terminal: what the shell left
            // beside and below it goes, once, before the screen is drawn whole.
            out += ResetColours;
            out += EraseDisplay;
            renderer_.Invalidate();
        }
        clearOutside_ = false;
        renderer_.Render(*lastImage_, out);
    }
    WriteOut(out);
}

void TtyTerminal::Show(const ScreenImage& screen) {
    lastImage_ = screen;
    HandleSignals();
    redrawDue_ = false;
    Draw();
}

void TtyTerminal::Bell() {
    WriteOut(std::string(TerminalBell));
}

void TtyTerminal::DrawIfDue() {
    if (redrawDue_) {
        redrawDue_ = false;
        Draw();
    }
}

void TtyTerminal::OutputFailed() {
    outputDead_ = true;  // a closed pipe or a vanished terminal
    // The operator at the keyboard can no longer see the screen: the work ends as after a
    // hang-up. Keys from a file go on to their end, the screen or not.
    if (inputIsTerminal_) {
        if (!breakPending_) {
            breakFromOutside_ = true;
        }
        breakPending_ = true;
        keys_.clear();
    }
}

void TtyTerminal::HandleSignals() {
    if (ttySignals.interrupted != 0) {
        ttySignals.interrupted = 0;
        if (ttySignals.terminated != 0 && !breakPending_) {
            breakFromOutside_ = true;
        }
        ttySignals.terminated = 0;
        breakPending_ = true;
        keys_.clear();
    }
    if (ttySignals.hungUp != 0) {
        ttySignals.hungUp = 0;
        // The terminal may be gone: no key typed before the hang-up runs, and the work ends at
        // once without saving, as after a break, with nothing more drawn.
        inputEnded_ = true;
        outputDead_ = true;
        if (!breakPending_) {
            breakFromOutside_ = true;
        }
        breakPending_ = true;
        keys_.clear();
    }
    if (ttySignals.resized != 0 || ttySignals.continued != 0) {
        ttySignals.resized = 0;
        ttySignals.continued = 0;
        // Until it is drawn again, keys typed in a window too small for the screen are
        // not taken.
        windowTooSmall_ = WindowTooSmall();
        if (windowTooSmall_ && inputIsTerminal_) {
            keys_.clear();
        }
        renderer_.Invalidate();
        tooSmallColumns_ = tooSmallRows_ = 0;
        clearOutside_ = true;
        // Drawn where the program waits, not in the middle of keys typed ahead.
        redrawDue_ = true;
    }
}

int TtyTerminal::DecoderTimeoutMs() const {
    const auto pending = decoder_.PendingTimeoutMs();
    if (!pending) {
        return -1;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte_).count();
    return elapsed >= *pending ? 0 : static_cast<int>(*pending - elapsed);
}

void TtyTerminal::ReadInput() {
    char buffer[ReadSize];
    // A file or a pipe of keys is read only as far as the queue has room, and the rest waits
    // in the input: every key of it is taken, however long it is. A terminal is read whole, so
    // that a Ctrl-C behind a flood of keys is seen at once.
    std::size_t wanted = sizeof buffer;
    if (!inputIsTerminal_) {
        wanted = keys_.size() < MaxKeysAhead ? std::min(wanted, MaxKeysAhead - keys_.size()) : 0;
    }
    if (wanted == 0) {
        return;
    }
    const ssize_t got = ::read(STDIN_FILENO, buffer, wanted);
    if (got < 0) {
        if (errno != EINTR && errno != EAGAIN) {
            inputEnded_ = true;  // EIO: the terminal has gone
        }
        return;
    }
    if (got == 0) {
        inputEnded_ = true;
        return;
    }
    lastByte_ = Clock::now();
    std::vector<Key> decoded;
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), decoded);
    TakeKeys(decoded);
}

void TtyTerminal::TakeKeys(const std::vector<Key>& decoded) {
    bool dropped = false;
    for (const Key& key : decoded) {
        if (key.character == BreakKey && key.scanCode == 0 && !key.refused) {
            // The break throws away every key typed before it, and after it.
            breakPending_ = true;
            keys_.clear();
        } else if (breakPending_ || (windowTooSmall_ && inputIsTerminal_)) {
            // Not acted on: the program is ending, or the operator cannot see the screen.
        } else if (keys_.size() >= MaxKeysAhead && inputIsTerminal_) {
            dropped = true;
        } else {
            keys_.push_back(key);
        }
    }
    if (dropped) {
        Bell();  // more keys typed ahead than the program keeps
    }
}

bool TtyTerminal::WindowTooSmall() const {
    winsize size{};
    return outputIsTerminal_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
           size.ws_row > 0 && (size.ws_col < ScreenColumns || size.ws_row < ScreenRows);
}

void TtyTerminal::Pump(int timeoutMs) {
    lastPump_ = Clock::now();
    if (SignalWaiting()) {
        timeoutMs = 0;  // its wake-up byte may be gone with a write that waited for room
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (ttySignals.wakeRead >= 0) {
        fds[count++] = {ttySignals.wakeRead, POLLIN, 0};
    }
    // A file of keys is taken in only as far as the program can use them: a flood (while the
    // program waits out a delay) waits in the input instead of in memory. The terminal is
    // always read, so that a Ctrl-C is seen at once however many keys wait; keys beyond the
    // program's room are dropped with the bell rather than left for the shell.
    const nfds_t inputIndex = count;
    if (!inputEnded_ && (inputIsTerminal_ || keys_.size() < MaxKeysAhead)) {
        fds[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    const int ready = ::poll(fds, count, timeoutMs);
    if (ready > 0) {
        if (ttySignals.wakeRead >= 0 && (fds[0].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(ttySignals.wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (inputIndex < count && fds[inputIndex].revents != 0) {
            ReadInput();
        }
    }
    HandleSignals();
    if (decoder_.PendingTimeoutMs() && (inputEnded_ || DecoderTimeoutMs() == 0)) {
        std::vector<Key> decoded;
        decoder_.Expire(decoded);
        TakeKeys(decoded);
    }
}

std::optional<Key> TtyTerminal::PollKey() {
    if (keys_.empty() && !breakPending_) {
        Pump(0);
    }
    if (breakPending_ || keys_.empty()) {
        return std::nullopt;
    }
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<Key> TtyTerminal::WaitKey() {
    for (;;) {
        if (breakPending_) {
            return std::nullopt;
        }
        if (!keys_.empty()) {
            const Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (inputEnded_ && !decoder_.PendingTimeoutMs()) {
            return std::nullopt;
        }
        Pump(DecoderTimeoutMs());
        DrawIfDue();
    }
}

void TtyTerminal::Wait(std::uint16_t milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (breakPending_) {
            return;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return;
        }
        // Rounded up, so that the loop never wakes just before the deadline and spins.
        int timeout =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        const int decoderTimeout = DecoderTimeoutMs();
        if (decoderTimeout >= 0 && decoderTimeout < timeout) {
            timeout = decoderTimeout;
        }
        Pump(timeout);
        DrawIfDue();
    }
}

CalendarDate TtyTerminal::Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    CalendarDate date;
    date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    date.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    date.day = static_cast<std::uint16_t>(local.tm_mday);
    date.dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    return date;
}

bool TtyTerminal::BreakPending() {
    // The console asks before every piece of output; a Ctrl-C typed is looked for at most every
    // few milliseconds, so that drawing a screen costs no system call per character, while a
    // break signal is seen at once.
    constexpr auto InputCheckInterval = std::chrono::milliseconds(5);
    if (ttySignals.interrupted != 0 || ttySignals.hungUp != 0) {
        HandleSignals();
    } else if (!breakPending_ && Clock::now() - lastPump_ >= InputCheckInterval) {
        Pump(0);
    }
    return breakPending_;
}

}  // namespace videoklub
