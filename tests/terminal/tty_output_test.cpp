/*
 * Checks how terminal output behaves when its reader is slow, stuck or gone, with a pipe in the
 * terminal's place. The fixture opens two pipes: one carries the output and can be filled to the
 * last byte, the other is the wake channel, whose read end each Write gets together with a stop
 * flag. The tests look at the result, at the bytes that arrived and at whether the shared
 * descriptor still blocks.
 */
#include "terminal/tty_output.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace videoklub {
namespace {

bool NonBlocking(int fd) {
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// A pipe whose reader reads nothing; Fill leaves it without room for one more byte.
class TtyOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds_), 0);
        ASSERT_EQ(::pipe(wake_), 0);
    }
    void TearDown() override {
        for (const int fd : {fds_[0], fds_[1], wake_[0], wake_[1]}) {
            // -1 marks an end that was never opened or that a test closed itself.
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    void Fill() {
        // Non-blocking only while filling, so that a full pipe makes write fail instead of hang;
        // the old flags go back because the tests check this end's mode.
        const int flags = ::fcntl(writeEnd(), F_GETFL);
        ::fcntl(writeEnd(), F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, '.');
        while (::write(writeEnd(), block.data(), block.size()) > 0) {
        }
        // A non-blocking pipe write of at most PIPE_BUF bytes (4096 on Linux) goes in whole or not
        // at all, so the blocks can stop with some room left; single bytes use it up.
        while (::write(writeEnd(), ".", 1) > 0) {
        }
        ::fcntl(writeEnd(), F_SETFL, flags);
    }
    // The write end may still be open, so a blocking read would hang on the empty pipe;
    // non-blocking, it fails and ends the loop.
    std::string ReadAll() {
        ::fcntl(readEnd(), F_SETFL, ::fcntl(readEnd(), F_GETFL) | O_NONBLOCK);
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(readEnd(), buffer, sizeof buffer)) > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    int wakeRead() const { return wake_[0]; }

    int fds_[2] = {-1, -1};
    int wake_[2] = {-1, -1};
};

TEST_F(TtyOutputTest, TheOutputHasANonBlockingDescriptorOfItsOwnAndLeavesTheSharedOneBlocking) {
    const volatile std::sig_atomic_t stop = 0;
    {
        TtyOutput output(writeEnd());
        EXPECT_NE(output.Descriptor(), writeEnd());
        EXPECT_TRUE(NonBlocking(output.Descriptor()));
        EXPECT_EQ(output.Write("abc", wakeRead(), stop), WriteResult::Written);
    }
    // O_NONBLOCK belongs to the open file description, which a descriptor made by dup would share
    // with this one.
    EXPECT_FALSE(NonBlocking(writeEnd()));
    EXPECT_EQ(ReadAll(), "abc");
}

TEST_F(TtyOutputTest, OnceStoppedAFullOutputIsGivenUpAndTheDescriptorKeepsItsMode) {
    Fill();
    // Set before the first write, so the wait for room has a deadline from the start.
    const volatile std::sig_atomic_t stop = 1;
    TtyOutput output(writeEnd());
    EXPECT_EQ(output.Write("abc", wakeRead(), stop), WriteResult::TimedOut);
    // Later writes share the deadline, long past now.
    EXPECT_EQ(output.Write("def", wakeRead(), stop), WriteResult::TimedOut);

    EXPECT_EQ(WriteBefore(writeEnd(), "ghi", DeadlineIn(1)), WriteResult::TimedOut);
    EXPECT_FALSE(NonBlocking(writeEnd()));
    // What a full pipe cannot take is not written in part later.
    const std::string drained = ReadAll();
    EXPECT_EQ(drained.find_first_not_of('.'), std::string::npos);
    EXPECT_EQ(WriteBefore(writeEnd(), "jkl", DeadlineIn(1)), WriteResult::Written);
    EXPECT_EQ(ReadAll(), "jkl");
}

volatile std::sig_atomic_t stopFromAlarm = 0;
int wakeForAlarm = -1;

// The flag is set before the byte is sent, so whoever the byte wakes finds it set. A handler may
// call write, which is async-signal-safe.
void OnAlarm(int) {
    stopFromAlarm = 1;
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeForAlarm, &byte, 1);
}

// A write waiting without end for a reader that never reads: the signal that asks the program
// to end sets the flag and wakes the wait, which then gives up within its deadline.
TEST_F(TtyOutputTest, AWriteWaitingForRoomEndsWhenTheStopComes) {
    Fill();
    stopFromAlarm = 0;
    wakeForAlarm = wake_[1];
    struct sigaction action {
    }, previous{};
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    constexpr suseconds_t AlarmMicroseconds = 50000;
    itimerval timer{};
    // 50000 microseconds are 50 ms, and it_interval stays zero, so the alarm comes once. If it
    // comes before the wait begins, the flag and the byte in the wake pipe are still there to end
    // it.
    timer.it_value.tv_usec = AlarmMicroseconds;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

    TtyOutput output(writeEnd());
    const WriteResult result = output.Write("abc", wakeRead(), stopFromAlarm);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(result, WriteResult::TimedOut);
    EXPECT_EQ(stopFromAlarm, 1);
}

TEST_F(TtyOutputTest, AnOutputWithoutReaderFails) {
    struct sigaction ignore {
    }, previous{};
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process;
    // ignored, the write fails with EPIPE.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    TtyOutput output(writeEnd());
    ::close(fds_[0]);
    fds_[0] = -1;
    const volatile std::sig_atomic_t stop = 0;
    EXPECT_EQ(output.Write("abc", wakeRead(), stop), WriteResult::Failed);
    EXPECT_EQ(WriteBefore(writeEnd(), "abc", DeadlineIn(LastWritesMs)), WriteResult::Failed);
    sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace videoklub
