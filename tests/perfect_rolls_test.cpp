#include "perfect_rolls.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(PerfectRolls, ReturnsTheFinalObjectiveTruncatedAndCanRunAgain)
{
    // The run frees the library environment at its end; a second run in the same process must
    // find the library usable and give the same report.
    for (int run = 1; run <= 2; ++run) {
        testing::internal::CaptureStdout();
        const int z = perfect_rolls();
        std::fflush(stdout);
        const run_report report = parse_report(testing::internal::GetCapturedStdout());
        ASSERT_FALSE(report.final_line.empty());
        EXPECT_EQ(z, static_cast<int>(report.final_z));
    }
}

} // namespace
