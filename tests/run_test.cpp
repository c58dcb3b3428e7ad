// The whole run, through the real binary.
#include "oracle.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using oracle::pattern;

// The last pass's z, whichever optimal patterns the pricing step picks where they tie.
const std::vector<std::string> possible_final_z{"452.25",  "452.929", "459.857", "468.536",
                                                "482.393", "485.167", "501.452", "515.31"};

// One run serves every check of its output.
const program_run& run()
{
    static const program_run plain = run_program();
    return plain;
}
const run_report& report()
{
    static const run_report parsed = parse_report(run().out);
    return parsed;
}

TEST(WholeRun, ReportsEveryPassInOrderBetweenTheLibraryMessages)
{
    EXPECT_EQ(run().exit_status, 0);
    EXPECT_EQ(run().err, "");
    const auto& passes = report().passes;
    EXPECT_TRUE(report().stray_lines.empty()) << report().stray_lines.front();
    ASSERT_EQ(passes.size(), 5U) << run().out;
    for (std::size_t n = 0; n < passes.size(); ++n) {
        SCOPED_TRACE(passes[n].k_line);
        EXPECT_EQ(passes[n].k_line, "k=" + std::to_string(n + 4));
        ASSERT_FALSE(passes[n].z_line.empty());
        ASSERT_FALSE(passes[n].a_line.empty());
        EXPECT_TRUE(passes[n].library_lines_before_z);
        EXPECT_TRUE(passes[n].library_lines_before_a);
        EXPECT_TRUE(oracle::fits_roll(passes[n].pattern));
        const double y_max = *std::max_element(passes[n].y.begin(), passes[n].y.end());
        // The run goes on exactly while some dual prices its size at 1.
        EXPECT_EQ(y_max >= 1.0, n + 1 < passes.size());
    }
    EXPECT_FALSE(report().final_line.empty());
}

TEST(WholeRun, FirstTwoPasses)
{
    ASSERT_GE(report().passes.size(), 2U);
    const auto& first = report().passes[0];
    EXPECT_EQ(first.z_line, "z = 1313; y1 = 1; y2 = 1; y3 = 1; y4 = 1");
    EXPECT_EQ(first.a_line, "a1 = 0; a2 = 0; a3 = 0; a4 = 7");
    // 97 + 610 + 395 + 211/7, once seven pieces of width 14 fit a roll.
    EXPECT_EQ(report().passes[1].z_line, "z = 1132.14; y1 = 1; y2 = 1; y3 = 1; y4 = 0.142857");
}

TEST(WholeRun, FinalLineRepeatsTheLastObjective)
{
    ASSERT_FALSE(report().passes.empty());
    const std::string z = report().passes.back().z_text;
    EXPECT_EQ(report().final_line, "z = " + z + "; x1 = 0; x2 = 0; x3 = 0; x4 = 0");
    EXPECT_NE(std::ranges::find(possible_final_z, z), possible_final_z.end()) << z;
}

TEST(WholeRun, EachObjectiveIsTheOptimumOverThePatternsFoundSoFar)
{
    const auto& passes = report().passes;
    ASSERT_FALSE(passes.empty()) << run().out;
    std::vector<pattern> found;
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.k_line);
        const double z = oracle::cover_optimum(found);
        // Printed with six significant digits.
        EXPECT_NEAR(pass.z, z, 5e-6 * z);
        found.push_back(pass.pattern);
    }
}

TEST(WholeRun, StopsAboveTheOptimumOverAllPatterns)
{
    const auto patterns = oracle::all_patterns();
    ASSERT_EQ(patterns.size(), 37U);
    const double best = oracle::cover_optimum(patterns);
    EXPECT_NEAR(best, 452.25, 1e-9);
    EXPECT_GE(report().final_z, best - 1e-9);
}

TEST(WholeRun, ArgumentsAreIgnored)
{
    const program_run with_args = run_program({"--help", "-v", "42"});
    EXPECT_EQ(with_args.exit_status, 0);
    EXPECT_EQ(with_args.out, run().out);
    EXPECT_EQ(with_args.err, "");
}

} // namespace
