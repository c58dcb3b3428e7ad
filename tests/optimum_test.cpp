// The companion's answers, checked against the oracle's own copy of the instance: the run with
// exact prices, the bounds over all patterns and the plan of whole rolls.
#include "oracle.hpp"
#include "textbook/textbook.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace optimum::textbook;

// The run's duals and objectives are the simplex's, exact up to its rounding.
constexpr double eps = 1e-9;

const exact_run_result& run()
{
    static const exact_run_result result = [] {
        const glpk_environment environment;
        return exact_run();
    }();
    return result;
}

oracle::pattern as_oracle(const pattern& a)
{
    return {a[0], a[1], a[2], a[3]};
}

oracle::duals as_oracle(const per_size& y)
{
    return {y[0], y[1], y[2], y[3]};
}

// Pass n solves the master over the single-piece patterns and the patterns of passes 1 to n - 1,
// and its duals prove the optimum: they are feasible for the dual (non-negative, no column of the
// master worth more than one roll) and give the same objective, d . y = z.
TEST(ExactRun, EachPassSolvesTheMasterOverThePatternsFoundSoFar)
{
    const auto& passes = run().passes;
    ASSERT_FALSE(passes.empty());
    std::vector<oracle::pattern> found;
    for (std::size_t n = 0; n < passes.size(); ++n) {
        const exact_pass& pass = passes[n];
        SCOPED_TRACE("k=" + std::to_string(pass.k));
        EXPECT_EQ(pass.k, static_cast<int>(n + 4));
        EXPECT_NEAR(pass.z, oracle::cover_optimum(found), eps * pass.z);

        const oracle::duals y = as_oracle(pass.y);
        double dual_objective = 0.0;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_GE(y[i], -eps);
            EXPECT_LE(y[i], 1.0 + eps); // the single-piece column of size i
            dual_objective += oracle::demand[i] * y[i];
        }
        for (const oracle::pattern& a : found) {
            EXPECT_LE(oracle::value(y, a), 1.0 + eps);
        }
        EXPECT_NEAR(dual_objective, pass.z, eps * pass.z);
        found.push_back(as_oracle(pass.best.a));
    }
}

// At every pass the pattern priced is a best one at the real duals, by brute force over every
// pattern; the run goes on exactly while it is worth more than 1 + improvement_tolerance.
TEST(ExactRun, PricesABestPatternAtTheRealDualsAndStopsWhenNoneIsWorthMoreThanOne)
{
    const auto& passes = run().passes;
    ASSERT_FALSE(passes.empty());
    for (std::size_t n = 0; n < passes.size(); ++n) {
        const exact_pass& pass = passes[n];
        SCOPED_TRACE("k=" + std::to_string(pass.k));
        const oracle::pattern a = as_oracle(pass.best.a);
        const oracle::duals y = as_oracle(pass.y);
        EXPECT_TRUE(oracle::fits_roll(a));
        EXPECT_NEAR(pass.best.value, oracle::value(y, a), eps);
        const double best = oracle::best_pattern_value(y);
        EXPECT_NEAR(pass.best.value, best, eps);
        const bool last = n + 1 == passes.size();
        EXPECT_EQ(best > 1.0 + improvement_tolerance, !last) << "best worth " << best;
    }
}

TEST(ExactRun, EndsAtTheRelaxationOverAllPatterns)
{
    ASSERT_FALSE(run().passes.empty());
    const double z_lp = oracle::cover_optimum(oracle::all_patterns());
    EXPECT_NEAR(z_lp, 452.25, eps);
    EXPECT_NEAR(run().passes.back().z, z_lp, eps * z_lp);
    for (const double x : run().x) {
        EXPECT_GE(x, -eps);
    }
}

// No plan of whole rolls uses fewer rolls than the relaxation rounded up, since every plan is a
// solution of the relaxation; a plan of exactly that many is therefore optimal.
TEST(WholeRollPlan, CoversEveryDemandWithTheFewestWholeRolls)
{
    const glpk_environment environment;
    const all_patterns_result all = over_all_patterns();
    const auto patterns = oracle::all_patterns();
    EXPECT_EQ(all.patterns, static_cast<int>(patterns.size()));
    const double z_lp = oracle::cover_optimum(patterns);
    EXPECT_NEAR(all.relaxation, z_lp, eps * z_lp);
    EXPECT_EQ(all.whole_rolls, static_cast<int>(std::ceil(z_lp - eps)));

    ASSERT_FALSE(all.plan.empty());
    int rolls = 0;
    std::array<double, 4> cut{};
    for (const plan_line& line : all.plan) {
        const oracle::pattern a = as_oracle(line.a);
        EXPECT_TRUE(oracle::fits_roll(a) && a != oracle::pattern{})
            << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3];
        EXPECT_GT(line.rolls, 0);
        rolls += line.rolls;
        for (std::size_t i = 0; i < 4; ++i) {
            cut[i] += line.rolls * a[i];
        }
    }
    EXPECT_EQ(rolls, all.whole_rolls);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_GE(cut[i], oracle::demand[i]) << "size " << i + 1;
    }
}

} // namespace
