// The signals the real terminal answers and the state their handlers share with it: a break
// (SIGINT, SIGTERM) and a hang-up end the work, a resize or a resume has the screen drawn anew,
// a stop from outside gives the terminal back until the program is continued, and the signals
// the program dies of give the terminal back first. The handlers only set flags and write a
// byte to a self-pipe, which wakes the terminal's poll(); giving the modes back is the one
// thing they do themselves.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace videoklub {

struct TtySignalState {
    int inputFd = STDIN_FILENO;
    // Where the bytes that give the terminal back are written (the terminal's own
    // non-blocking descriptor).
    int outputFd = STDOUT_FILENO;
    termios original{};
    volatile std::sig_atomic_t haveOriginal = 0;
    // The terminal is in our modes and has to be given back.
    volatile std::sig_atomic_t modesTaken = 0;
    // Something was drawn, so colours, auto-wrap and the cursor have to be put back, also when
    // only the output is a terminal (keys from a file).
    volatile std::sig_atomic_t drawn = 0;
    // The self-pipe: a byte is written to wakeWrite on every signal the terminal looks at.
    int wakeRead = -1;
    int wakeWrite = -1;
    volatile std::sig_atomic_t interrupted = 0;
    // The break came as SIGTERM, from outside, not from the operator.
    volatile std::sig_atomic_t terminated = 0;
    volatile std::sig_atomic_t hungUp = 0;
    // A break or a hang-up has come: the program is to end, and its last writes get a short
    // deadline instead of waiting for a terminal that does not read.
    volatile std::sig_atomic_t stopWriting = 0;
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t continued = 0;
};

// The one state: only one TtyTerminal exists at a time.
extern TtySignalState ttySignals;

// Holds every signal but the faults an instruction raises: they wait until the handlers are
// installed (the program calls this first thing) or, after the terminal is given back, until
// the exit, which discards them.
void HoldSignals();
// Installs the handlers, keeping the ones they replace, then lets the held signals in; a
// signal the program was started to ignore (a hang-up under nohup) stays ignored.
void InstallSignalHandlers();
// Holds the signals again and puts back the handlers InstallSignalHandlers found.
void RemoveSignalHandlers();

// True when a signal has raised a flag that the terminal has not taken in yet; its wake-up byte
// may have been taken by a write waiting for room.
bool SignalWaiting();

// Switches the terminal to raw mode (no echo, no line discipline, no signal keys: Ctrl-C, Ctrl-Z
// and Ctrl-\ arrive as bytes), when its modes are known.
void TakeModes();

// Gives the terminal back: the bytes that reset colours, auto-wrap and the cursor when anything
// was drawn (within LastWritesMs, ignored when the terminal is gone), the keys typed and never
// read thrown away, then its modes.
// Async-signal-safe and harmless when repeated. Neither waits for the output to drain.
void GiveBackModes();

}  // namespace videoklub
