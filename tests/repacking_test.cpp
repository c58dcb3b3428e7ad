// Plans looked for without the master: repacking a plan's rolls, and the runs that perfect
// packings end before the root. Every plan is checked against the model by the test's own sums.
#include "glpk_support.hpp"
#include "solve/column_generation.hpp"
#include "solve/plans.hpp"
#include "solve/repacking.hpp"
#include "solve/solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using optimum::model;
using optimum::plan_rolls;

// The plan's cost, after checking that it is one: every pattern fits its stock and the piece
// limit, no stock gives more rolls than it has, and every demand is cut.
long long checked_cost(const model& m, const plan_rolls& plan)
{
    std::vector<long long> cut(m.sizes(), 0);
    std::vector<long long> rolls(m.stocks.size(), 0);
    long long cost = 0;
    for (const auto& [column, times] : plan) {
        const auto& [stock, a] = column;
        EXPECT_GE(times, 1);
        long long used = 0;
        long long pieces = 0;
        for (const auto& [i, n] : a) {
            used += static_cast<long long>(n) * m.widths[static_cast<std::size_t>(i)];
            pieces += n;
            cut[static_cast<std::size_t>(i)] += times * n;
        }
        EXPECT_LE(used, m.stocks[static_cast<std::size_t>(stock)].capacity);
        if (m.max_pieces > 0) {
            EXPECT_LE(pieces, m.max_pieces);
        }
        rolls[static_cast<std::size_t>(stock)] += times;
        cost += times * m.stocks[static_cast<std::size_t>(stock)].cost;
    }
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        if (const std::optional<int> count = m.stocks[s].count) {
            EXPECT_LE(rolls[s], *count) << "stock " << s;
        }
    }
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        EXPECT_GE(cut[i], m.demands[i]) << "size " << i;
    }
    return cost;
}

// One roll of `stock` per list of sizes.
plan_rolls plan_of(const std::vector<std::pair<int, std::vector<int>>>& rolls)
{
    plan_rolls plan;
    for (auto [stock, sizes] : rolls) {
        std::ranges::sort(sizes);
        optimum::sparse_pattern a;
        for (const int i : sizes) {
            if (!a.empty() && a.back().first == i) {
                ++a.back().second;
            } else {
                a.emplace_back(i, 1);
            }
        }
        plan[{stock, a}] += 1;
    }
    return plan;
}

struct repack_case {
    const char* name;
    model m;
    plan_rolls plan;
    long long goal;
    long long cost; // the plan's after repacking
};

// Widths 6, 4, 7, 3, 5, 5 on rolls of 10 fill three rolls exactly; the plan cuts them into four.
model six_pieces(std::vector<optimum::stock_roll> stocks)
{
    return {std::move(stocks), {6, 4, 7, 3, 5}, {1, 1, 1, 1, 2}, 0, 1};
}
const plan_rolls four_rolls = plan_of({{0, {0, 3}}, {0, {2}}, {0, {1, 4}}, {0, {4}}});

// Four of 5 and five of 2 on rolls of 10: three rolls, if one of them cuts all the 2s.
model fives_and_twos(int max_pieces)
{
    return {{{10, 1, std::nullopt}}, {5, 2}, {4, 5}, max_pieces, 1};
}
const plan_rolls fives_and_twos_plan =
    plan_of({{0, {0, 0}}, {0, {0, 1, 1}}, {0, {0, 1, 1}}, {0, {1}}});

TEST(Repacking, FreesTheRollsThatTheWasteAddsUpTo)
{
    const std::vector<repack_case> cases{
        {"three full rolls in place of four", six_pieces({{10, 1, std::nullopt}}), four_rolls, 3,
         3},
        {"the goal met stops it", six_pieces({{10, 1, std::nullopt}}), four_rolls, 4, 4},
        {"a limited stock", six_pieces({{10, 1, 4}}), four_rolls, 3, 3},
        // The waste of the three cheap rolls makes no roll, and the dear roll has no other.
        {"one stock's rolls at a time", six_pieces({{10, 1, std::nullopt}, {12, 5, 1}}),
         plan_of({{0, {0, 3}}, {0, {2}}, {0, {1, 4}}, {1, {4}}}), 3, 8},
        {"five pieces to a roll", fives_and_twos(0), fives_and_twos_plan, 3, 3},
        {"four pieces to a roll at most", fives_and_twos(4), fives_and_twos_plan, 3, 4},
        // Gathering the waste leaves the rest of the pieces to a roll of their own, here more
        // than four of them at first, which the limit keeps from being one.
        {"the piece limit on the rest",
         {{{19, 1, std::nullopt}}, {2, 5, 14}, {5, 4, 3}, 4, 1},
         plan_of({{0, {0, 0, 2}}, {0, {0, 0, 0, 1}}, {0, {1, 2}}, {0, {1, 1}}, {0, {2}}}),
         3,
         4},
    };
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    for (const repack_case& c : cases) {
        SCOPED_TRACE(c.name);
        checked_cost(c.m, c.plan);
        const plan_rolls repacked = optimum::repack(c.m, c.plan, c.goal, 200, 3, clock);
        EXPECT_EQ(checked_cost(c.m, repacked), c.cost);
    }
}

// `rolls` rolls of roll_width, each cut into 3 to 5 pieces that fill it exactly, the pieces
// merged by width into one model.
model perfect_packing(std::mt19937& random, int rolls, int roll_width)
{
    std::vector<int> widths;
    for (int r = 0; r < rolls; ++r) {
        const int pieces = 3 + static_cast<int>(random() % 3);
        std::vector<int> cuts;
        while (static_cast<int>(cuts.size()) < pieces - 1) {
            const int at = 1 + static_cast<int>(random() % static_cast<unsigned>(roll_width - 1));
            if (std::ranges::find(cuts, at) == cuts.end()) {
                cuts.push_back(at);
            }
        }
        std::ranges::sort(cuts);
        cuts.push_back(roll_width);
        int from = 0;
        for (const int at : cuts) {
            widths.push_back(at - from);
            from = at;
        }
    }
    std::ranges::sort(widths, std::greater{});
    model m{{{roll_width, 1, std::nullopt}}, {}, {}, 0, 1};
    for (const int w : widths) {
        if (!m.widths.empty() && m.widths.back() == w) {
            ++m.demands.back();
        } else {
            m.widths.push_back(w);
            m.demands.push_back(1);
        }
    }
    return m;
}

// On random perfect packings, the plans of fullest rolls come a roll or more above the rolls
// the pieces were cut from on some orders, and repacking them meets those rolls on every order.
// Each plan, repacked or not, is one.
TEST(Repacking, MeetsTheRollsOfPerfectPackings)
{
    std::mt19937 random{20261224};
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    int above = 0;
    for (int order = 0; order < 12; ++order) {
        const int rolls = 40 + (order * 5);
        const model m = perfect_packing(random, rolls, 1000 * (1 + (order % 3)));
        SCOPED_TRACE("order " + std::to_string(order));
        optimum::knapsack_pricer pricer{m.stocks.front().capacity, m.widths};
        const std::optional<plan_rolls> fullest = optimum::fullest_rolls(m, pricer, 0, clock);
        if (!fullest) {
            ADD_FAILURE() << "no plan of fullest rolls";
            continue;
        }
        const long long start = checked_cost(m, *fullest);
        above += start > rolls ? 1 : 0;
        const plan_rolls repacked =
            optimum::repack(m, *fullest, rolls, 100L * rolls, static_cast<unsigned>(order), clock);
        EXPECT_EQ(checked_cost(m, repacked), rolls) << "from " << start;
    }
    EXPECT_GT(above, 0) << "no order needed the repacking";
}

// The pieces in a random order, each into the first roll it fits, rolls of the first stock as
// long as there are, then of the next, each filled only up to a random share of its width from a
// half on: a plan of the model, seldom a good one.
plan_rolls random_first_fit(const model& m, std::mt19937& random)
{
    std::vector<int> pieces;
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        pieces.insert(pieces.end(), static_cast<std::size_t>(m.demands[i]), static_cast<int>(i));
    }
    std::ranges::shuffle(pieces, random);
    std::vector<std::pair<int, std::vector<int>>> rolls;
    std::vector<int> room;
    std::vector<int> opened(m.stocks.size(), 0);
    for (const int i : pieces) {
        const int w = m.widths[static_cast<std::size_t>(i)];
        std::size_t r = 0;
        while (r < rolls.size() &&
               (room[r] < w ||
                (m.max_pieces > 0 && static_cast<int>(rolls[r].second.size()) == m.max_pieces))) {
            ++r;
        }
        if (r == rolls.size()) {
            std::size_t s = 0;
            while (m.stocks[s].capacity < w ||
                   opened[s] == m.stocks[s].count.value_or(opened[s] + 1)) {
                ++s;
            }
            ++opened[s];
            rolls.push_back({static_cast<int>(s), {}});
            const int capacity = m.stocks[s].capacity;
            const int cap =
                capacity - static_cast<int>(random() % static_cast<unsigned>(capacity / 2));
            room.push_back(std::max(cap, w));
        }
        rolls[r].second.push_back(i);
        room[r] -= w;
    }
    return plan_of(rolls);
}

// Random small orders, with a piece limit and a first, limited stock on some: a repacked plan
// is a plan of the model, and never costs more than the one it started from.
TEST(Repacking, KeepsEveryPlanAPlan)
{
    std::mt19937 random{7};
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    int cheaper = 0;
    for (int order = 0; order < 1000; ++order) {
        const int width = 20 + static_cast<int>(random() % 81);
        model m{{}, {}, {}, static_cast<int>(random() % 6), 1};
        if (order % 2 == 1) {
            m.stocks.push_back({width + 5, 3, 1 + static_cast<int>(random() % 3)});
        }
        m.stocks.push_back({width, 2, std::nullopt});
        const int sizes = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < sizes; ++i) {
            m.widths.push_back(1 + static_cast<int>(random() % static_cast<unsigned>(width / 4)));
            m.demands.push_back(1 + static_cast<int>(random() % 5));
        }
        SCOPED_TRACE("order " + std::to_string(order));
        const plan_rolls start = random_first_fit(m, random);
        const long long cost = checked_cost(m, start);
        const plan_rolls repacked = optimum::repack(m, start, 0, 100, 3, clock);
        const long long after = checked_cost(m, repacked);
        EXPECT_LE(after, cost);
        cheaper += after < cost ? 1 : 0;
    }
    EXPECT_GT(cheaper, 50) << "few plans were repacked";
}

// A perfect packing ends before the root: the plan meets the width of its pieces, which is then
// the relaxation's optimum too, and no pass of column generation is made. With the passes to be
// shown, the root is solved all the same, to the same relaxation.
TEST(Repacking, APerfectPackingEndsWithoutTheRoot)
{
    std::mt19937 random{11};
    const model m = perfect_packing(random, 100, 10'000);
    const glpk_environment environment;
    const optimum::solution s = optimum::solve(m, {.time_limit_seconds = 60.0});
    EXPECT_EQ(s.whole_rolls, 100);
    EXPECT_EQ(s.lower_bound, 100);
    EXPECT_TRUE(s.proven_optimal);
    EXPECT_EQ(s.end, optimum::ending::proven_by_bound);
    EXPECT_TRUE(s.relaxation_reached);
    EXPECT_EQ(s.relaxation, 100.0);
    EXPECT_EQ(s.stats.passes, 0);

    const model small = perfect_packing(random, 30, 1000);
    const optimum::solution shown =
        optimum::solve(small, {.time_limit_seconds = 60.0, .record_passes = true});
    EXPECT_GT(shown.stats.passes, 0);
    EXPECT_FALSE(shown.passes.empty());
    EXPECT_NEAR(shown.relaxation, 30.0, 1e-6);
    EXPECT_EQ(shown.whole_rolls, 30);
}

} // namespace
