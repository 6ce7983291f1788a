// The signal handlers of the real terminal and their installation.
#include "terminal/tty_signals.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "terminal/terminal_renderer.h"
#include "terminal/tty_output.h"

namespace videoklub {

TtySignalState ttySignals;

namespace {

// The signals the terminal answers: the break and the hang-up, a resize, a stop and a resume,
// two that become failed writes, and from SIGSEGV on those the program dies of, each of which
// gives the terminal back first. Every other signal whose default ends the program (SIGPWR,
// SIGSTKFLT, SIGIO, the real-time signals, …) is answered as those last ones are.
constexpr int AnsweredSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGWINCH, SIGTSTP, SIGCONT,
                                   SIGPIPE, SIGXFSZ, SIGSEGV,   SIGBUS,   SIGFPE,  SIGILL,
                                   SIGABRT, SIGTRAP, SIGSYS,    SIGQUIT,  SIGUSR1, SIGUSR2,
                                   SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
// Signals whose default is no end of the program, or that cannot be caught.
constexpr int UnendingSignals[] = {SIGKILL, SIGSTOP, SIGCHLD, SIGURG, SIGTTIN, SIGTTOU};
// The faults an instruction raises: holding them would not keep them off.
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

constexpr int SignalSlots = 65;  // signal numbers 1 to 64
struct sigaction previousActions[SignalSlots];
// The signal mask the program was started with, while HoldSignals holds the rest.
sigset_t maskBeforeHold;
bool signalsHeld = false;
bool installed[SignalSlots];

template <std::size_t N>
constexpr bool Among(int signal, const int (&signals)[N]) {
    for (const int s : signals) {
        if (s == signal) {
            return true;
        }
    }
    return false;
}

// Every signal the handlers are installed for: those answered, and every other one whose
// default ends the program (the C library keeps two real-time signals below SIGRTMIN).
template <typename Each>
void ForEachSignal(Each each) {
    for (const int signal : AnsweredSignals) {
        each(signal);
    }
    for (int signal = 1; signal < SignalSlots && signal <= SIGRTMAX; ++signal) {
        const bool libraryOwn = signal > SIGSYS && signal < SIGRTMIN;
        if (!Among(signal, AnsweredSignals) && !Among(signal, UnendingSignals) && !libraryOwn) {
            each(signal);
        }
    }
}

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

// The modes change at once, without waiting for the output to drain: the bytes written before
// have been through the output processing already, and a terminal that does not read would
// hold the change for ever.
void SetModes(const termios& modes) {
    while (::tcsetattr(ttySignals.inputFd, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

void Wake() {
    if (ttySignals.wakeWrite >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(ttySignals.wakeWrite, &byte, 1);
    }
}

void OnBreakSignal(int signal) {
    const int saved = errno;
    if (signal == SIGTERM) {
        ttySignals.terminated = 1;
    }
    ttySignals.interrupted = 1;
    ttySignals.stopWriting = 1;
    Wake();
    errno = saved;
}

void OnHangUp(int) {
    const int saved = errno;
    // The terminal may be gone: the work ends at once, and what is still written to give the
    // terminal back gets the short deadline of the last writes.
    ttySignals.hungUp = 1;
    ttySignals.stopWriting = 1;
    Wake();
    errno = saved;
}

void OnResize(int) {
    const int saved = errno;
    ttySignals.resized = 1;
    Wake();
    errno = saved;
}

// Ctrl-Z typed in the program is an ordinary key; a stop asked for from outside gives the
// terminal back first, and on resuming takes it again and has the screen repainted.
void OnStop(int) {
    const int saved = errno;
    const bool hadModes = ttySignals.modesTaken != 0;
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
    ttySignals.continued = 1;
    Wake();
    errno = saved;
}

void OnContinue(int) {
    const int saved = errno;
    // A stop that was not ours (SIGSTOP) may have left the terminal to a shell that changed
    // its modes: take them again and repaint.
    if (ttySignals.modesTaken != 0) {
        TakeModes();
    }
    ttySignals.continued = 1;
    Wake();
    errno = saved;
}

// A crash still gives the terminal back before the process dies of the signal. The signal then
// goes to what handled it before (the default, or a sanitizer's report): a fault by returning
// to the instruction, which faults again; a signal that was sent by raising it once more.
void OnCrash(int signal, siginfo_t* info, void*) {
    GiveBackModes();
    if (signal > 0 && signal < SignalSlots && installed[signal]) {
        sigaction(signal, &previousActions[signal], nullptr);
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

}  // namespace

void HoldSignals() {
    sigset_t held;
    sigfillset(&held);
    for (const int fault : FaultSignals) {
        sigdelset(&held, fault);
    }
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    if (!signalsHeld) {
        maskBeforeHold = before;
        signalsHeld = true;
    }
}

void InstallSignalHandlers() {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, &previousAlternateStack);
    ForEachSignal([](int signal) {
        installed[signal] = sigaction(signal, nullptr, &previousActions[signal]) == 0;
        if (!installed[signal] || (previousActions[signal].sa_handler == SIG_IGN &&
                                   signal != SIGTSTP && signal != SIGCONT && signal != SIGWINCH)) {
            return;
        }
        // No SA_RESTART: a signal breaks off a blocking call, so the break is seen at once.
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
    });
    previousTerminate = std::set_terminate(OnTerminate);
    // What was held from the start (a SIGTERM in the first milliseconds) now reaches the
    // handlers, and ends the work as it would have at any later time.
    if (signalsHeld) {
        signalsHeld = false;
        sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
    }
}

void RemoveSignalHandlers() {
    // The terminal is given back: from here to the exit no signal can end the program by its
    // default, so nothing may leave it half way (the shell has its signal keys again).
    HoldSignals();
    ForEachSignal([](int signal) {
        if (installed[signal]) {
            sigaction(signal, &previousActions[signal], nullptr);
            installed[signal] = false;
        }
    });
    std::set_terminate(previousTerminate);
    sigaltstack(&previousAlternateStack, nullptr);
}

bool SignalWaiting() {
    return ttySignals.interrupted != 0 || ttySignals.hungUp != 0 || ttySignals.resized != 0 ||
           ttySignals.continued != 0;
}

void TakeModes() {
    if (ttySignals.haveOriginal == 0) {
        return;
    }
    SetModes(RawModes(ttySignals.original));
    ttySignals.modesTaken = 1;
}

void GiveBackModes() {
    if (ttySignals.drawn != 0) {
        ttySignals.drawn = 0;
        const std::string_view restore = TerminalRenderer::RestoreSequence();
        WriteBefore(ttySignals.outputFd, restore, DeadlineIn(LastWritesMs));
    }
    if (ttySignals.modesTaken != 0) {
        // Keys typed to the program and never read by it go with it: they must not reach the
        // shell as a command line.
        ::tcflush(ttySignals.inputFd, TCIFLUSH);
        SetModes(ttySignals.original);
        ttySignals.modesTaken = 0;
    }
}

}  // namespace videoklub
