// Runs a piece of test code in a forked child, so it can lower the child's resource limits
// (file size, open files) without touching the test process, and reports how the child ended.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <functional>
#include <string>

#include "base/stops.h"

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

// The user and group "nobody", for the tests that need an ordinary user's permissions.
inline constexpr uid_t OrdinaryUser = 65534;
inline constexpr gid_t OrdinaryGroup = 65534;

// Hands a folder and everything in it to the user that RunAsOrdinaryUser runs as (when the
// tests run as root; an ordinary user owns its folders already).
inline void GiveToOrdinaryUser(const std::string& folder) {
    if (::geteuid() != 0) {
        return;
    }
    ASSERT_EQ(::chown(folder.c_str(), OrdinaryUser, OrdinaryGroup), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), OrdinaryUser, OrdinaryGroup), 0);
    }
}

// Runs the code as RunInChild does, with an ordinary user's permissions: a child of root first
// becomes the user "nobody" (permission bits mean nothing to root), so the tests that need them
// run under root as well, as in CI. Hand the folders it works in over with GiveToOrdinaryUser.
inline ChildOutcome RunAsOrdinaryUser(const std::function<void()>& body) {
    return RunInChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(OrdinaryGroup) != 0 ||
                                 ::setuid(OrdinaryUser) != 0)) {
            ::_exit(ChildOtherEnd);
        }
        body();
    });
}

}  // namespace videoklub::test
