#include "perfect_rolls.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string captured_run(int& z)
{
    testing::internal::CaptureStdout();
    z = perfect_rolls();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(PerfectRolls, ReturnsTheFinalObjectiveTruncatedAndCanRunAgain)
{
    int z = 0;
    const std::string first = captured_run(z);
    const run_report report = parse_report(first);
    ASSERT_FALSE(report.final_line.empty()) << first;
    EXPECT_EQ(z, static_cast<int>(report.final_z));

    // The run frees the library environment at its end; a second run in the same process must
    // find the library usable again and repeat the report.
    int z_again = 0;
    EXPECT_EQ(captured_run(z_again), first);
    EXPECT_EQ(z_again, z);
}

} // namespace
