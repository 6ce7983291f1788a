// Expecting one of the program's stops: the I/O-error, heap and break stops end a piece of code
// by a ProgramStop with an exit status and a report line.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/stops.h"

namespace videoklub::test {}  // namespace videoklub::test

namespace videoklub {
// How GoogleTest prints a stop in an assertion's message.
inline void PrintTo(const ProgramStop& stop, std::ostream* out) {
    *out << DescribeStop(stop);
}
}  // namespace videoklub

namespace videoklub::test {

// The body ends in a ProgramStop with this status and report line ("" for none).
::testing::AssertionResult EndsInStop(int status, std::string_view report,
                                      const std::function<void()>& body);

// EXPECT_TRUE of EndsInStop.
inline void ExpectStop(int status, std::string_view report, const std::function<void()>& body) {
    EXPECT_TRUE(EndsInStop(status, report, body));
}

}  // namespace videoklub::test
