// Writes to the terminal that never hold the program for good. The screen goes out through a
// descriptor of its own opened without blocking, so that a terminal that stops reading keeps a
// write waiting only until the program is asked to end; from then on the last writes (the
// screen of the break, the bytes that give the terminal back) have a short deadline, after which
// they are given up.
#pragma once

#include <csignal>
#include <ctime>
#include <optional>
#include <string_view>

namespace videoklub {

// How long the last writes may wait, all together, for a terminal that does not read, once the
// program has been asked to end.
inline constexpr int LastWritesMs = 500;

enum class WriteResult {
    Written,   // every byte went out
    TimedOut,  // the deadline came first; the rest was given up
    Failed,    // the output is closed or gone (a pipe without reader, a terminal hung up)
};

// The point on the monotonic clock `milliseconds` from now. Async-signal-safe.
timespec DeadlineIn(int milliseconds);

// Writes the bytes to `fd`, waiting for room no longer than until the deadline; once it has
// passed, what the output takes at once is written and the rest given up. A descriptor in
// blocking mode is switched to non-blocking for the time of the write. Async-signal-safe: the
// signal handlers give the terminal back with it.
WriteResult WriteBefore(int fd, std::string_view bytes, const timespec& deadline);

class TtyOutput {
  public:
    // Writes go to `fd`. Where it is a terminal or a pipe they go through a new opening of it in
    // non-blocking mode, which leaves the mode of the descriptor the program shares with the
    // shell alone; a file never holds a write and is written as it is.
    explicit TtyOutput(int fd);
    ~TtyOutput();
    TtyOutput(const TtyOutput&) = delete;
    TtyOutput& operator=(const TtyOutput&) = delete;

    // The descriptor the bytes go to; the signal handlers write there too.
    int Descriptor() const { return fd_; }

    // Writes every byte. While the output is full it waits in poll() without end, waking when
    // `wakeFd` turns readable (its bytes are taken) to look at `stop` again. Once `stop` is set,
    // the remaining bytes of this write and every later write wait together no longer than
    // LastWritesMs from the moment it was first seen here.
    WriteResult Write(std::string_view bytes, int wakeFd, const volatile std::sig_atomic_t& stop);

  private:
    enum class Kind { File, NonBlocking, Blocking };

    const timespec& LastWritesDeadline();

    int fd_;
    int ownFd_ = -1;
    Kind kind_ = Kind::File;
    std::optional<timespec> lastWritesDeadline_;
};

}  // namespace videoklub
