// Writing with poll() and deadlines on the monotonic clock; every piece the signal handlers use
// is async-signal-safe (write, poll, fcntl, clock_gettime).
#include "terminal/tty_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

namespace videoklub {
namespace {

constexpr long MillisecondsPerSecond = 1000;
constexpr long NanosecondsPerMillisecond = 1000000;

// Milliseconds left until the deadline, rounded up; 0 once it has passed.
int MillisecondsUntil(const timespec& deadline) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left =
        (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * MillisecondsPerSecond +
        (deadline.tv_nsec - now.tv_nsec + NanosecondsPerMillisecond - 1) /
            NanosecondsPerMillisecond;
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

timespec DeadlineIn(int milliseconds) {
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / MillisecondsPerSecond;
    deadline.tv_nsec += (milliseconds % MillisecondsPerSecond) * NanosecondsPerMillisecond;
    if (deadline.tv_nsec >= MillisecondsPerSecond * NanosecondsPerMillisecond) {
        deadline.tv_nsec -= MillisecondsPerSecond * NanosecondsPerMillisecond;
        ++deadline.tv_sec;
    }
    return deadline;
}

WriteResult WriteBefore(int fd, std::string_view bytes, const timespec& deadline) {
    const int flags = ::fcntl(fd, F_GETFL);
    const bool switchMode = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (switchMode) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    WriteResult result = WriteResult::Written;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && !WouldBlock(errno)) {
            result = WriteResult::Failed;
            break;
        }
        const int left = MillisecondsUntil(deadline);
        if (left == 0) {
            result = WriteResult::TimedOut;
            break;
        }
        pollfd out{fd, POLLOUT, 0};
        ::poll(&out, 1, left);
    }
    if (switchMode) {
        ::fcntl(fd, F_SETFL, flags);
    }
    return result;
}

TtyOutput::TtyOutput(int fd) : fd_(fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode)) {
        return;  // a file, or nothing we can tell: written as it is
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        kind_ = Kind::NonBlocking;
        return;
    }
    // A new opening has an O_NONBLOCK of its own; setting it on the descriptor the program was
    // given would set it for the shell, which shares it.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ownFd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (ownFd_ >= 0) {
        fd_ = ownFd_;
        kind_ = Kind::NonBlocking;
    } else {
        // A terminal that cannot be opened again (it belongs to another user), a socket: the
        // writes wait for room first and then write no more than a pipe surely takes, so that
        // only a terminal that stops reading in the middle of a write holds it, and the signal
        // of a break or an end breaks that write off.
        kind_ = Kind::Blocking;
    }
}

TtyOutput::~TtyOutput() {
    if (ownFd_ >= 0) {
        ::close(ownFd_);
    }
}

const timespec& TtyOutput::LastWritesDeadline() {
    if (!lastWritesDeadline_) {
        lastWritesDeadline_ = DeadlineIn(LastWritesMs);
    }
    return *lastWritesDeadline_;
}

WriteResult TtyOutput::Write(std::string_view bytes, int wakeFd,
                             const volatile std::sig_atomic_t& stop) {
    // Waits for room in the output or for a wake-up; true when there is room (or the output
    // has failed, which the next write reports).
    const auto waitForRoom = [&] {
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const nfds_t count = wakeFd >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) <= 0) {
            return false;
        }
        if (count == 2 && (fds[1].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(wakeFd, drain, sizeof drain) > 0) {
            }
        }
        return fds[0].revents != 0;
    };
    while (!bytes.empty()) {
        if (stop != 0) {
            return WriteBefore(fd_, bytes, LastWritesDeadline());
        }
        std::size_t size = bytes.size();
        if (kind_ == Kind::Blocking) {
            if (!waitForRoom()) {
                continue;  // woken: look at `stop` again
            }
            size = std::min<std::size_t>(size, PIPE_BUF);
        }
        const ssize_t written = ::write(fd_, bytes.data(), size);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && !WouldBlock(errno)) {
            return WriteResult::Failed;
        }
        waitForRoom();
    }
    return WriteResult::Written;
}

}  // namespace videoklub
