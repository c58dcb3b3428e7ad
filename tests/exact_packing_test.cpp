// The search for a plan of full rolls, on orders made so that one exists and on orders that have
// none it may find. Every plan is checked against the model by the test's own sums.
#include "solve/exact_packing.hpp"
#include "solve/solver.hpp"
#include "solve/tuning.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using optimum::model;
using optimum::plan_rolls;

// Whether the plan cuts every demand exactly, in rolls of stock 0 that its pieces fill, each of
// at most three pieces; and its rolls.
long long full_rolls(const model& m, const plan_rolls& plan)
{
    std::vector<long long> cut(m.sizes(), 0);
    long long rolls = 0;
    for (const auto& [column, times] : plan) {
        const auto& [stock, a] = column;
        EXPECT_EQ(stock, 0);
        EXPECT_GE(times, 1);
        long long used = 0;
        int pieces = 0;
        for (const auto& [i, n] : a) {
            used += static_cast<long long>(n) * m.widths[static_cast<std::size_t>(i)];
            pieces += n;
            cut[static_cast<std::size_t>(i)] += times * n;
        }
        EXPECT_EQ(used, m.stocks.front().capacity);
        EXPECT_LE(pieces, 3);
        rolls += times;
    }
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        EXPECT_EQ(cut[i], m.demands[i]) << "size " << i;
    }
    return rolls;
}

// Rolls each cut in three at two random points, every piece at least `least` wide; with
// `distinct`, no width twice in the order, as the hardest perfect packings are made.
model triples(std::mt19937& random, int rolls, int width, int least, bool distinct)
{
    std::vector<int> counts(static_cast<std::size_t>(width) + 1, 0);
    std::uniform_int_distribution<int> at{least, width - (2 * least)};
    for (int r = 0; r < rolls;) {
        const int a = at(random);
        const int b = std::uniform_int_distribution<int>{least, width - a - least}(random);
        const int c = width - a - b;
        if (distinct && (a == b || b == c || a == c ||
                         counts[static_cast<std::size_t>(a)] + counts[static_cast<std::size_t>(b)] +
                                 counts[static_cast<std::size_t>(c)] >
                             0)) {
            continue;
        }
        for (const int w : {a, b, c}) {
            ++counts[static_cast<std::size_t>(w)];
        }
        ++r;
    }
    model m{{{width, 1, std::nullopt}}, {}, {}, 0, 1};
    for (int w = width; w > 0; --w) {
        if (counts[static_cast<std::size_t>(w)] > 0) {
            m.widths.push_back(w);
            m.demands.push_back(counts[static_cast<std::size_t>(w)]);
        }
    }
    return m;
}

// Orders made of triples, the hardest kind (distinct widths, rolls 10,000 wide, where the
// master's dives and the tree found no such plan in a minute from 600 pieces on) and triples of
// widths ordered many times: the search finds a plan of the rolls they were cut from.
TEST(ExactPacking, FindsThePlanOfTheRollsTriplesWereCutFrom)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    struct made {
        int rolls;
        int width;
        int least;
        bool distinct;
    };
    std::mt19937 random{20261226};
    for (const made& o : {made{334, 10'000, 1000, true}, made{40, 10'000, 1000, true},
                          made{167, 1000, 250, false}, made{20, 100, 20, false}}) {
        const model m = triples(random, o.rolls, o.width, o.least, o.distinct);
        SCOPED_TRACE(std::to_string(o.rolls) + " rolls of " + std::to_string(o.width));
        const std::optional<plan_rolls> plan =
            optimum::exact_packing(m, optimum::exact_packing_nodes, 600.0, 0, clock);
        if (!plan) {
            ADD_FAILURE() << "no plan";
            continue;
        }
        EXPECT_EQ(full_rolls(m, *plan), o.rolls);
    }
}

// Orders of which the search finds nothing, nor tries: none of their plans of full rolls cuts
// at most three pieces a roll, or their pieces fill no whole number of rolls, or of their one
// stock's rolls, or they have two stocks.
TEST(ExactPacking, FindsNothingWhereNoPlanOfFullRollsOfFewPiecesIs)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    const auto one = [](int width, std::vector<int> widths, std::vector<int> demands) {
        return model{{{width, 1, std::nullopt}}, std::move(widths), std::move(demands), 0, 1};
    };
    model limited = one(10, {6, 4}, {2, 2});
    limited.stocks.front().count = 1;
    model enough = limited;
    enough.stocks.front().count = 2;
    model two_stocks = one(10, {6, 4}, {2, 2});
    two_stocks.stocks.push_back({12, 1, std::nullopt});
    model in_pairs = one(12, {4}, {6});
    in_pairs.max_pieces = 2;
    struct no_plan {
        const char* name;
        model m;
    };
    const std::vector<no_plan> cases{
        {"no pattern of three fills a roll", one(12, {5, 4}, {4, 1})},
        {"the rolls need four pieces each", one(12, {3}, {8})},
        {"each piece has a pattern, and no set of them is a plan",
         one(12, {11, 10, 9, 6, 5, 4, 2, 1}, {1, 1, 1, 1, 1, 1, 1, 1})},
        {"the pieces fill no whole number of rolls", one(10, {6, 4}, {2, 1})},
        {"a stock of fewer rolls than the pieces fill", limited},
        {"two stocks", two_stocks},
        {"at most two pieces a roll", in_pairs},
    };
    for (const no_plan& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(optimum::exact_packing(c.m, optimum::exact_packing_nodes, 600.0, 0, clock));
    }
    // The same orders with a plan of full rolls of at most three pieces each have one.
    for (const model& m :
         {one(10, {6, 4}, {2, 2}), one(12, {4}, {6}), one(10, {7, 3}, {1, 1}), enough}) {
        const std::optional<plan_rolls> plan =
            optimum::exact_packing(m, optimum::exact_packing_nodes, 600.0, 0, clock);
        if (!plan) {
            ADD_FAILURE() << "no plan of " << m.sizes() << " sizes";
            continue;
        }
        full_rolls(m, *plan);
    }
}

// The search gives up at its deadline: a hard order whose plan takes it thousands of nodes gets
// none once the deadline has passed, and one in time.
TEST(ExactPacking, GivesUpAtItsDeadline)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    std::mt19937 random{1002};
    const model m = triples(random, 334, 10'000, 1000, true);
    EXPECT_FALSE(optimum::exact_packing(m, optimum::exact_packing_nodes, -1.0, 0, clock));
    EXPECT_TRUE(optimum::exact_packing(m, optimum::exact_packing_nodes, 600.0, 0, clock));
}

// A hard perfect packing of 201 pieces is proven optimal by the width bound before the root: the
// plan comes from the exact search, where the plans of fullest rolls, repacked, leave it to the
// root and the dives.
TEST(ExactPacking, ProvesTheHardestPerfectPackingsBeforeTheRoot)
{
    std::mt19937 random{201};
    const model m = triples(random, 67, 10'000, 1000, true);
    optimum::solve_options options;
    options.time_limit_seconds = 30.0;
    const optimum::solution s = optimum::solve(m, options);
    EXPECT_TRUE(s.proven_optimal);
    EXPECT_EQ(s.end, optimum::ending::proven_by_bound);
    EXPECT_EQ(s.whole_rolls, 67);
    EXPECT_EQ(s.stats.root_passes, 0);
}

} // namespace
