// The terminal the operator works at. Standard input is switched to raw mode (no echo, no line
// discipline, no signal keys: Ctrl-C, Ctrl-Z and Ctrl-\ arrive as bytes); the screen is drawn
// on standard output by the renderer; signals reach the waiting loop through a self-pipe, so
// waiting for a key or inside a delay blocks in poll() and uses no CPU.
#include "terminal/tty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <vector>

namespace videoklub {
namespace {

// What the signal handlers need, kept where a handler may reach it. Only one TtyTerminal
// exists at a time.
struct SignalShared {
    int inputFd = STDIN_FILENO;
    int outputFd = STDOUT_FILENO;
    termios original{};
    volatile std::sig_atomic_t haveOriginal = 0;
    // The terminal is in our modes and has to be given back.
    volatile std::sig_atomic_t modesTaken = 0;
    // Something was drawn, so colours, auto-wrap and the cursor have to be put back, also when
    // only the output is a terminal (keys from a file).
    volatile std::sig_atomic_t drawn = 0;
    volatile std::sig_atomic_t writeAllowed = 1;
    int wakeRead = -1;
    int wakeWrite = -1;
    volatile std::sig_atomic_t interrupted = 0;
    volatile std::sig_atomic_t hungUp = 0;
    // A break or a hang-up has come: a write that blocks (a terminal that does not read) is
    // given up rather than waited out, so the program can still end.
    volatile std::sig_atomic_t stopWriting = 0;
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t continued = 0;
};

SignalShared shared;

// The signals the terminal answers: the break and the hang-up, a resize, a stop and a resume,
// two that become failed writes, and from SIGSEGV on those the program dies of, each of which
// gives the terminal back first.
constexpr int HandledSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGWINCH, SIGTSTP, SIGCONT,
                                  SIGPIPE, SIGXFSZ, SIGSEGV,   SIGBUS,   SIGFPE,  SIGILL,
                                  SIGABRT, SIGTRAP, SIGSYS,    SIGQUIT,  SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
struct sigaction previousActions[std::size(HandledSignals)];
std::terminate_handler previousTerminate = nullptr;
// The crash handlers run on a stack of their own, so that a stack overflow still gives the
// terminal back.
alignas(16) char alternateStack[64 * 1024];
stack_t previousAlternateStack{};

termios RawModes(const termios& original) {
    termios raw = original;
    raw.c_iflag &= static_cast<tcflag_t>(
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF));
    raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    raw.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Async-signal-safe: only write() and tcsetattr().
void WriteAllRaw(int fd, const char* data, std::size_t size) {
    int attemptsLeft = 20;
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR && shared.stopWriting == 0) {
                continue;
            }
            if (errno == EAGAIN && attemptsLeft-- > 0) {
                pollfd out{fd, POLLOUT, 0};
                ::poll(&out, 1, 100);
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TakeModes() {
    if (shared.haveOriginal == 0) {
        return;
    }
    const termios raw = RawModes(shared.original);
    while (::tcsetattr(shared.inputFd, TCSADRAIN, &raw) != 0 && errno == EINTR) {
    }
    shared.modesTaken = 1;
}

// Gives the terminal back its modes; async-signal-safe and harmless when repeated.
void GiveBackModes() {
    if (shared.drawn != 0) {
        shared.drawn = 0;
        if (shared.writeAllowed != 0) {
            const std::string_view restore = TerminalRenderer::RestoreSequence();
            WriteAllRaw(shared.outputFd, restore.data(), restore.size());
        }
    }
    if (shared.modesTaken != 0) {
        // A signal arriving while the output drains must not leave the terminal raw.
        while (::tcsetattr(shared.inputFd, TCSADRAIN, &shared.original) != 0 && errno == EINTR) {
        }
        shared.modesTaken = 0;
    }
}

void Wake() {
    if (shared.wakeWrite >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(shared.wakeWrite, &byte, 1);
    }
}

void OnBreakSignal(int) {
    const int saved = errno;
    shared.interrupted = 1;
    shared.stopWriting = 1;
    Wake();
    errno = saved;
}

void OnHangUp(int) {
    const int saved = errno;
    // The terminal is gone: nothing more is written to it.
    shared.hungUp = 1;
    shared.writeAllowed = 0;
    shared.stopWriting = 1;
    Wake();
    errno = saved;
}

void OnResize(int) {
    const int saved = errno;
    shared.resized = 1;
    Wake();
    errno = saved;
}

// Ctrl-Z typed in the program is an ordinary key; a stop asked for from outside gives the
// terminal back first, and on resuming takes it again and has the screen repainted.
void OnStop(int) {
    const int saved = errno;
    const bool hadModes = shared.modesTaken != 0;
    GiveBackModes();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Here the process has been continued.
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    struct sigaction again {};
    again.sa_handler = OnStop;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    if (hadModes) {
        TakeModes();
    }
    shared.continued = 1;
    Wake();
    errno = saved;
}

void OnContinue(int) {
    const int saved = errno;
    // A stop that was not ours (SIGSTOP) may have left the terminal to a shell that changed
    // its modes: take them again and repaint.
    if (shared.modesTaken != 0) {
        TakeModes();
    }
    shared.continued = 1;
    Wake();
    errno = saved;
}

// A crash still gives the terminal back before the process dies of the signal. The signal then
// goes to what handled it before (the default, or a sanitizer's report): a fault by returning
// to the instruction, which faults again; a signal that was sent by raising it once more.
void OnCrash(int signal, siginfo_t* info, void*) {
    GiveBackModes();
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        if (HandledSignals[i] == signal) {
            sigaction(signal, &previousActions[i], nullptr);
        }
    }
    if (info == nullptr || info->si_code <= 0) {
        ::raise(signal);
    }
}

void OnTerminate() {
    GiveBackModes();
    if (previousTerminate != nullptr) {
        previousTerminate();
    }
    std::abort();
}

void InstallHandlers() {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, &previousAlternateStack);
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        const int signal = HandledSignals[i];
        sigaction(signal, nullptr, &previousActions[i]);
        // A signal the program was started to ignore (a hang-up under nohup) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN && signal != SIGTSTP && signal != SIGCONT &&
            signal != SIGWINCH) {
            continue;
        }
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        switch (signal) {
            case SIGINT:
            case SIGTERM:
                action.sa_handler = OnBreakSignal;
                break;
            case SIGHUP:
                action.sa_handler = OnHangUp;
                break;
            case SIGWINCH:
                action.sa_handler = OnResize;
                break;
            case SIGTSTP:
                action.sa_handler = OnStop;
                break;
            case SIGCONT:
                action.sa_handler = OnContinue;
                break;
            case SIGPIPE:
                // A closed output shows as a failed write, which ends the drawing.
                action.sa_handler = SIG_IGN;
                break;
            case SIGXFSZ:
                // A data file that would grow past the file size limit shows as an incomplete
                // write, which the save reports (101) after removing its temporary file, instead
                // of killing the program half way through the save.
                action.sa_handler = SIG_IGN;
                break;
            default:
                action.sa_sigaction = OnCrash;
                action.sa_flags = SA_SIGINFO | SA_ONSTACK;
                break;
        }
        sigaction(signal, &action, nullptr);
    }
    previousTerminate = std::set_terminate(OnTerminate);
}

void RemoveHandlers() {
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        sigaction(HandledSignals[i], &previousActions[i], nullptr);
    }
    std::set_terminate(previousTerminate);
    sigaltstack(&previousAlternateStack, nullptr);
}

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

TerminalAbilities AbilitiesFromEnvironment() {
    TerminalEnvironment environment;
    environment.lcAll = Environment("LC_ALL");
    environment.lcCtype = Environment("LC_CTYPE");
    environment.lang = Environment("LANG");
    environment.term = Environment("TERM");
    environment.colorTerm = Environment("COLORTERM");
    environment.charsetOverride = Environment(std::string(CharsetOverrideVariable).c_str());
    const std::optional<TerminfoEntry> entry = ReadTerminfoEntry(environment.term);
    environment.terminfo = entry ? &*entry : nullptr;
    return DetectAbilities(environment);
}

InputEncoding EncodingFor(bool inputIsTerminal, Charset charset) {
    if (!inputIsTerminal) {
        return InputEncoding::Bytes;
    }
    return charset == Charset::Utf8 ? InputEncoding::Utf8 : InputEncoding::Ascii;
}

}  // namespace

TtyTerminal::TtyTerminal()
    : inputIsTerminal_(::isatty(STDIN_FILENO) == 1),
      outputIsTerminal_(::isatty(STDOUT_FILENO) == 1),
      decoder_(EncodingFor(inputIsTerminal_, AbilitiesFromEnvironment().charset)),
      renderer_(AbilitiesFromEnvironment()) {
    shared = SignalShared{};
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
        shared.wakeRead = pipeFds[0];
        shared.wakeWrite = pipeFds[1];
    }
    if (inputIsTerminal_ && ::tcgetattr(STDIN_FILENO, &shared.original) == 0) {
        shared.haveOriginal = 1;
    }
    InstallHandlers();
    TakeModes();
}

TtyTerminal::~TtyTerminal() {
    Restore();
}

void TtyTerminal::Restore() {
    if (restored_) {
        return;
    }
    restored_ = true;
    if (breakPending_ && shared.modesTaken != 0) {
        // Keys typed after the break are thrown away with it; they must not reach the shell.
        ::tcflush(STDIN_FILENO, TCIFLUSH);
    }
    GiveBackModes();
    RemoveHandlers();
    if (shared.wakeRead >= 0) {
        ::close(shared.wakeRead);
        ::close(shared.wakeWrite);
        shared.wakeRead = shared.wakeWrite = -1;
    }
}

void TtyTerminal::WriteOut(const std::string& bytes) {
    if (outputDead_ || shared.writeAllowed == 0 || bytes.empty()) {
        return;
    }
    shared.drawn = 1;
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR && shared.stopWriting == 0) {
                continue;
            }
            if (errno == EAGAIN) {
                pollfd out{STDOUT_FILENO, POLLOUT, 0};
                ::poll(&out, 1, -1);
                continue;
            }
            OutputFailed();
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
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
        if (columns != tooSmallColumns_ || rows != tooSmallRows_) {
            renderer_.RenderTooSmall(columns, rows, out);
            tooSmallColumns_ = columns;
            tooSmallRows_ = rows;
        }
    } else {
        tooSmallColumns_ = tooSmallRows_ = 0;
        if (clearOutside_ && (columns > ScreenColumns || rows > ScreenRows)) {
            // The screen stands at the top-left of a larger terminal: what the shell left
            // beside and below it goes, once, before the screen is drawn whole.
            out += "\x1b[0m\x1b[2J";  // SGR 0, ED 2: erase the whole display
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
        breakPending_ = true;
        keys_.clear();
    }
}

void TtyTerminal::HandleSignals() {
    if (shared.interrupted != 0) {
        shared.interrupted = 0;
        breakPending_ = true;
        keys_.clear();
    }
    if (shared.hungUp != 0) {
        // The terminal is gone: no key typed before the hang-up runs, and the work ends at once
        // without saving, as after a break, with nothing more written.
        inputEnded_ = true;
        outputDead_ = true;
        breakPending_ = true;
        keys_.clear();
    }
    if (shared.resized != 0 || shared.continued != 0) {
        shared.resized = 0;
        shared.continued = 0;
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
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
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
    for (const Key& key : decoded) {
        if (key.character == BreakKey && key.scanCode == 0) {
            // The break throws away every key typed before it, and after it.
            breakPending_ = true;
            keys_.clear();
        } else if (!breakPending_) {
            keys_.push_back(key);
        }
    }
}

void TtyTerminal::Pump(int timeoutMs) {
    lastPump_ = Clock::now();
    pollfd fds[2];
    nfds_t count = 0;
    if (shared.wakeRead >= 0) {
        fds[count++] = {shared.wakeRead, POLLIN, 0};
    }
    // Keys are taken in only as far as the program can use them; a flood (a file of keys
    // while the program waits out a delay) waits in the input instead of in memory.
    constexpr std::size_t MaxKeysAhead = 4096;
    const nfds_t inputIndex = count;
    if (!inputEnded_ && keys_.size() < MaxKeysAhead) {
        fds[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    const int ready = ::poll(fds, count, timeoutMs);
    if (ready > 0) {
        if (shared.wakeRead >= 0 && (fds[0].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(shared.wakeRead, drain, sizeof drain) > 0) {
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
        for (const Key& key : decoded) {
            if (!breakPending_) {
                keys_.push_back(key);
            }
        }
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
    if (shared.interrupted != 0) {
        HandleSignals();
    } else if (!breakPending_ && Clock::now() - lastPump_ >= InputCheckInterval) {
        Pump(0);
    }
    return breakPending_;
}

}  // namespace videoklub
