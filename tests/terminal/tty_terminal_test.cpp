// The real terminal on a pseudo-terminal: the program's standard input and output are the
// pty's slave side, the test types on the master side and reads what the program writes there.
#include "terminal/tty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace videoklub {
namespace {

// How the program's side ended.
constexpr int BreakSeen = 0;
constexpr int BreakNotSeen = 1;
constexpr int NoTerminal = 2;

struct TypedOutcome {
    int status = -1;     // BreakSeen, BreakNotSeen, NoTerminal; -1: ended otherwise
    std::string output;  // every byte the program wrote to the terminal
};

// Types `keys` in one burst on a terminal of 80x25 while the program waits (its queue is never
// taken from), and reports what it wrote until it saw the break or gave up waiting.
TypedOutcome TypeAtTheWaitingProgram(const std::string& keys) {
    TypedOutcome outcome;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return outcome;
    }
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int ready[2];
    if (slave < 0 || ::pipe(ready) != 0) {
        ADD_FAILURE() << "no pseudo-terminal slave";
        return outcome;
    }
    // Raw from the start: a line discipline in its cooked mode, still echoing, would ring the
    // bell itself for a line longer than it keeps.
    termios modes{};
    ::tcgetattr(slave, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave, TCSANOW, &modes);
    const winsize size{25, 80, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);

    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        ::close(ready[0]);
        if (::dup2(slave, STDIN_FILENO) < 0 || ::dup2(slave, STDOUT_FILENO) < 0) {
            ::_exit(NoTerminal);
        }
        ::setenv("TERM", "xterm", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        int status = BreakNotSeen;
        {
            TtyTerminal terminal;
            [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
            // Long enough for any machine to read a few thousand bytes; the break ends it early.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!terminal.BreakPending() && std::chrono::steady_clock::now() < giveUp) {
                terminal.Wait(100);
            }
            if (terminal.BreakPending()) {
                status = BreakSeen;
            }
            terminal.Restore();
        }
        ::_exit(status);
    }
    ::close(slave);
    ::close(ready[1]);
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) {
        ADD_FAILURE() << "the program's side never took the terminal";
    }
    ::close(ready[0]);

    // Writing and reading by turns: the program may write while it reads, and the master takes
    // only so much input at a time.
    std::size_t typed = 0;
    for (;;) {
        pollfd fd{master, static_cast<short>(POLLIN | (typed < keys.size() ? POLLOUT : 0)), 0};
        if (::poll(&fd, 1, 1000) < 0) {
            continue;
        }
        if ((fd.revents & POLLOUT) != 0 && typed < keys.size()) {
            const ssize_t n = ::write(master, keys.data() + typed, keys.size() - typed);
            if (n > 0) {
                typed += static_cast<std::size_t>(n);
            }
        }
        if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;  // EIO: the program's side has closed the terminal
            }
            outcome.output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(master);
    int waitStatus = 0;
    ::waitpid(child, &waitStatus, 0);
    if (WIFEXITED(waitStatus)) {
        outcome.status = WEXITSTATUS(waitStatus);
    }
    return outcome;
}

// The program keeps 4,096 keys typed ahead. A paste beyond that is read all the same (so the
// break behind it is seen, and nothing is left for the shell), and what it cannot keep rings
// the bell: it is never dropped in silence. Up to the room, no bell.
TEST(TtyTerminalTest, KeysBeyondTheQueuesRoomRingTheBellAndTheBreakBehindThemIsSeen) {
    struct Case {
        std::size_t keys;
        bool bell;
    };
    const Case cases[] = {{4096, false}, {4097, true}, {10000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const TypedOutcome outcome = TypeAtTheWaitingProgram(std::string(c.keys, 'a') + "\x03");
        EXPECT_EQ(outcome.status, BreakSeen);
        EXPECT_EQ(outcome.output.find('\a') != std::string::npos, c.bell);
    }
}

struct PipedOutcome {
    std::size_t keysTaken = 0;
    std::string output;  // every byte the program wrote
};

// Runs a program whose standard input is a pipe holding `keys` (written whole before it reads)
// and whose output is a pipe: it first waits a while, as in a delay, then takes every key.
PipedOutcome PipeToTheProgram(const std::string& keys) {
    PipedOutcome outcome;
    int input[2];
    int output[2];
    int counted[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0 || ::pipe(counted) != 0) {
        ADD_FAILURE() << "no pipes";
        return outcome;
    }
    // Room in the pipe for all of the keys, so that they stand there before the first read.
    ::fcntl(input[1], F_SETPIPE_SZ, static_cast<int>(keys.size() + 4096));
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(input[1]);
        ::close(output[0]);
        ::close(counted[0]);
        if (::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(output[1], STDOUT_FILENO) < 0) {
            ::_exit(NoTerminal);
        }
        std::size_t taken = 0;
        {
            TtyTerminal terminal;
            // Waits and output checks for a break read the input too, with no key taken.
            terminal.Wait(50);
            for (int i = 0; i < 1000; ++i) {
                terminal.BreakPending();
            }
            while (terminal.WaitKey()) {
                ++taken;
            }
            terminal.Restore();
        }
        [[maybe_unused]] const ssize_t told = ::write(counted[1], &taken, sizeof taken);
        ::_exit(0);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(counted[1]);
    std::size_t written = 0;
    while (written < keys.size()) {
        const ssize_t n = ::write(input[1], keys.data() + written, keys.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(input[1]);
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(output[0]);
    if (::read(counted[0], &outcome.keysTaken, sizeof outcome.keysTaken) !=
        static_cast<ssize_t>(sizeof outcome.keysTaken)) {
        ADD_FAILURE() << "the program's side told no count";
    }
    ::close(counted[0]);
    ::waitpid(child, nullptr, 0);
    return outcome;
}

// Keys from a file or a pipe are read only as the queue has room: however many stand in the
// input while the program is busy, every one of them is taken, and the bell never rings.
TEST(TtyTerminalTest, KeysFromAPipeAreAllTakenHoweverManyWait) {
    for (const std::size_t count : {4095UL, 4096UL, 4097UL, 20000UL, 100000UL}) {
        SCOPED_TRACE(count);
        // Escape, a sequence and a key in between: a byte left pending at the edge of a read
        // is finished by the next.
        constexpr std::string_view Piece = "ab\x1b[Acd\x1bx";  // a, b, Up, c, d, Escape, x
        constexpr std::size_t PieceKeys = 7;
        std::string keys;
        std::size_t expected = 0;
        while (keys.size() + Piece.size() <= count) {
            keys += Piece;
            expected += PieceKeys;
        }
        expected += count - keys.size();
        keys.resize(count, 'z');
        const PipedOutcome outcome = PipeToTheProgram(keys);
        EXPECT_EQ(outcome.keysTaken, expected);
        EXPECT_EQ(outcome.output.find('\a'), std::string::npos);
    }
}

}  // namespace
}  // namespace videoklub
