/*
 * Runs the body and turns its ending into an assertion result: success needs a ProgramStop with
 * both status and report equal, and an exception of another type passes through to the caller.
 */
#include "support/expect_stop.h"

namespace videoklub::test {

::testing::AssertionResult EndsInStop(int status, std::string_view report,
                                      const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramStop& stop) {
        if (stop.status == status && stop.report == report) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "wanted the stop with status " << status << " and report \"" << report
               << "\", got " << DescribeStop(stop);
    }
    return ::testing::AssertionFailure()
           << "wanted the stop with status " << status << ", but the code ended without one";
}

}  // namespace videoklub::test
