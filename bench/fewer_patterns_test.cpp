// The second phase against the fewest patterns, where every pattern can be listed, and against
// its plan before; and the setup cost's trade of material for settings.
#include "fewest_patterns.hpp"
#include "glpk_support.hpp"
#include "orders.hpp"
#include "solve/solver.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bench::recipe;

recipe family_cell(const std::string& family, int pieces)
{
    for (const recipe& c : bench::full_suite()) {
        if (c.family == family && c.pieces == pieces) {
            return c;
        }
    }
    ADD_FAILURE() << "no cell " << family << " n=" << pieces;
    return {};
}

optimum::solution solved(const optimum::order& o, bool fewer_patterns, double setup_cost = 0.0)
{
    const glpk_environment environment;
    optimum::solve_options options;
    options.time_limit_seconds = 120.0;
    options.fewer_patterns = fewer_patterns;
    options.setup_cost = setup_cost;
    return optimum::solve(o, options);
}

// Orders of a few sizes, each ordered several times, so that each pattern is cut on several rolls
// and the moves have patterns to merge: 3 or 4 widths on rolls of 20 to 30, 20 to 40 pieces.
std::vector<optimum::order> repeated_orders()
{
    std::vector<optimum::order> orders;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        bench::random_stream random(seed);
        const int roll = random.uniform(20, 30);
        const int sizes = random.uniform(3, 4);
        const int pieces = random.uniform(20, 40);
        std::vector<int> widths;
        while (static_cast<int>(widths.size()) < pieces) {
            widths.push_back(random.uniform(3, roll / 2));
        }
        // Fold the widths onto `sizes` kinds, so that each is ordered often.
        std::vector<int> kinds(widths.begin(), widths.begin() + sizes);
        for (int& w : widths) {
            w = kinds[static_cast<std::size_t>(w) % kinds.size()];
        }
        orders.push_back(bench::merge_widths(roll, widths));
    }
    return orders;
}

// Every small order: its plan after the second phase costs the optimum, as before it, and has at
// most one pattern more than the fewest any plan of its rolls can have.
TEST(SecondPhase, SmallOrdersComeWithinOneOfTheFewestPatterns)
{
    std::vector<optimum::order> orders = repeated_orders();
    const recipe above = family_cell("above", bench::above_pieces);
    for (int i = 0; i < above.orders; ++i) {
        orders.push_back(bench::make_order(above, i).order);
    }
    int at_fewest = 0;
    for (std::size_t k = 0; k < orders.size(); ++k) {
        SCOPED_TRACE("order " + std::to_string(k));
        const optimum::solution before = solved(orders[k], false);
        const optimum::solution after = solved(orders[k], true);
        ASSERT_TRUE(after.proven_optimal);
        EXPECT_EQ(after.cost, before.cost);
        EXPECT_LE(static_cast<long>(after.plan.size()), after.stats.patterns_before);
        const int fewest = bench::fewest_patterns(orders[k], after.whole_rolls);
        ASSERT_GE(fewest, 1);
        EXPECT_LE(static_cast<int>(after.plan.size()), fewest + 1);
        at_fewest += static_cast<int>(after.plan.size()) == fewest ? 1 : 0;
    }
    // Most at the fewest itself (all 20 of the bench's small orders are).
    EXPECT_GE(at_fewest, static_cast<int>(orders.size()) / 2);
}

// A mill's order: the plan before the second phase has 14 patterns, which no integer program over
// every pattern improved in 3 minutes; the moves merge some of them, at the same cost.
TEST(SecondPhase, MergesPatternsOfAMillsOrder)
{
    const optimum::order o = bench::make_order(family_cell("mill", 210), 0).order;
    const optimum::solution before = solved(o, false);
    const optimum::solution after = solved(o, true);
    ASSERT_TRUE(after.proven_optimal);
    EXPECT_EQ(after.cost, before.cost);
    EXPECT_EQ(after.stats.patterns_before, static_cast<long>(before.plan.size()));
    EXPECT_LT(after.plan.size(), before.plan.size());
}

// Rolls of 10, one piece of 6 and three of 4: 2 rolls in 2 patterns, (6, 4) and (4, 4), or 3
// rolls of (6, 4) alone. A setup cost above 1 roll a pattern makes the one pattern the cheaper
// plan; at 1 the two tie, and the plan of least material stays. Never proven optimal with a
// setup cost: only the material's bound is proven.
TEST(SetupCost, TradesARollForAPatternWhenAPatternCostsMore)
{
    const optimum::order o = bench::merge_widths(10, {6, 4, 4, 4});
    struct setup_case {
        double setup;
        long long rolls;
        std::size_t patterns;
    };
    for (const setup_case c : {setup_case{0.0, 2, 2}, setup_case{0.5, 2, 2}, setup_case{1.0, 2, 2},
                               setup_case{2.0, 3, 1}, setup_case{50.0, 3, 1}}) {
        SCOPED_TRACE("setup cost " + std::to_string(c.setup));
        const optimum::solution s = solved(o, true, c.setup);
        EXPECT_EQ(s.whole_rolls, c.rolls);
        EXPECT_EQ(s.plan.size(), c.patterns);
        EXPECT_EQ(s.lower_bound, 2);
        EXPECT_EQ(s.proven_optimal, c.setup == 0.0);
    }
}

} // namespace
