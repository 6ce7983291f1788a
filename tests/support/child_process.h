// Runs a piece of test code in a forked child, so it can lower the child's resource limits
// (file size, open files) without touching the test process, and reports how the child ended.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "console/stops.h"

namespace videoklub::test {

struct ChildOutcome {
    // The ProgramStop's status when the code threw one, 0 when it returned, -1 when the child
    // ended otherwise (killed by a signal, any other exception).
    int status = -1;
    // The ProgramStop's report line.
    std::string report;
};

inline constexpr int ChildOtherEnd = 254;

inline ChildOutcome RunInChild(const std::function<void()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        int status = 0;
        try {
            body();
        } catch (const ProgramStop& stop) {
            status = stop.status;
            [[maybe_unused]] const ssize_t written =
                ::write(pipeEnds[1], stop.report.data(), stop.report.size());
        } catch (...) {
            status = ChildOtherEnd;
        }
        ::_exit(status);
    }
    ::close(pipeEnds[1]);
    ChildOutcome outcome;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        outcome.report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    int waitStatus = 0;
    ::waitpid(child, &waitStatus, 0);
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != ChildOtherEnd) {
        outcome.status = WEXITSTATUS(waitStatus);
    }
    return outcome;
}

}  // namespace videoklub::test
