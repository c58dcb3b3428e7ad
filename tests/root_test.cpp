// The root's column generation with the master's exchanges open for its first passes, and with
// several columns a pass, against the root without them: the same relaxation, bound and cost on
// a table of orders (the shop's rules among them); the duals of the passes with the exchanges
// open in the order of the widths; and the master the root ends with the master itself.
#include "glpk_support.hpp"
#include "model/model.hpp"
#include "read/order.hpp"
#include "shop_oracle.hpp"
#include "shop_order.hpp"
#include "solve/clock.hpp"
#include "solve/column_generation.hpp"
#include "solve/master.hpp"
#include "solve/solver.hpp"
#include "solve/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using shop_oracle::shop_order;

// Rolls of W, each cut at random into 3 to 5 pieces that fill it: the root's hardest shape.
shop_order perfect_packing(int pieces, int roll_width, std::uint32_t seed)
{
    std::mt19937 random{seed};
    std::vector<int> cut;
    while (static_cast<int>(cut.size()) < pieces) {
        const int count = std::uniform_int_distribution<int>(3, 5)(random);
        std::vector<int> at;
        while (static_cast<int>(at.size()) < count - 1) {
            const int point = std::uniform_int_distribution<int>(1, roll_width - 1)(random);
            if (std::ranges::find(at, point) == at.end()) {
                at.push_back(point);
            }
        }
        std::ranges::sort(at);
        int from = 0;
        for (const int point : at) {
            cut.push_back(point - from);
            from = point;
        }
        cut.push_back(roll_width - from);
    }
    shop_order s{0, 0, 0, {{roll_width, 1, {}}}, {}, {}};
    std::ranges::sort(cut);
    for (const int w : cut) {
        if (s.widths.empty() || s.widths.back() != w) {
            s.widths.push_back(w);
            s.demands.push_back(0);
        }
        ++s.demands.back();
    }
    return s;
}

// n pieces of widths uniform in [low, high] on rolls of W, in the order they were drawn.
shop_order uniform_order(int n, int roll_width, int low, int high, std::uint32_t seed)
{
    std::mt19937 random{seed};
    shop_order s{0, 0, 0, {{roll_width, 1, {}}}, {}, {}};
    for (int k = 0; k < n; ++k) {
        const int w = std::uniform_int_distribution<int>(low, high)(random);
        const auto at = std::ranges::find(s.widths, w);
        if (at == s.widths.end()) {
            s.widths.push_back(w);
            s.demands.push_back(1);
        } else {
            ++s.demands[static_cast<std::size_t>(at - s.widths.begin())];
        }
    }
    return s;
}

struct root_case {
    const char* name;
    shop_order order;
    bool oracle; // small enough for the oracle's list of every pattern
};

void PrintTo(const root_case& c, std::ostream* os)
{
    *os << c.name;
}

// Orders where each rule of the shop bears on a piece cut narrower: a kerf, a trim, a piece
// limit, stocks of several widths and costs, some limited, sizes of one width; and orders whose
// roots take many passes.
std::vector<root_case> root_cases()
{
    return {
        {"Textbook", {0, 0, 0, {{100, 1, {}}}, {45, 36, 31, 14}, {97, 610, 395, 211}}, false},
        {"OneRollAboveTheBound", {0, 0, 0, {{22, 1, {}}}, {7, 11, 12, 5}, {4, 3, 4, 3}}, true},
        {"KerfAndTrim", {2, 3, 0, {{40, 40, {}}}, {5, 9, 12, 17}, {4, 3, 3, 2}}, true},
        {"PieceLimit", {0, 0, 3, {{60, 60, {}}}, {4, 9, 15, 22}, {6, 4, 3, 2}}, true},
        {"KerfTrimAndLimit", {1, 2, 2, {{50, 50, {}}}, {6, 11, 20, 23}, {5, 3, 2, 2}}, true},
        {"StocksOfSeveralCosts",
         {0, 0, 0, {{50, 7, {}}, {30, 5, 3}, {20, 2, {}}}, {7, 12, 18, 26}, {4, 3, 3, 2}},
         true},
        {"LimitedStocks", {1, 0, 0, {{40, 9, 2}, {25, 4, 3}}, {6, 10, 14}, {3, 3, 2}}, true},
        {"TwoSizesOfOneWidth", {2, 5, 3, {{50, 7, {}}, {30, 4, 2}}, {10, 10, 13}, {3, 4, 2}}, true},
        {"PerfectPacking", perfect_packing(60, 1000, 11), false},
        {"PerfectPackingOfMore", perfect_packing(150, 5000, 12), false},
        {"UniformNarrowRolls", uniform_order(200, 100, 1, 100, 13), false},
        {"UniformWideRange", uniform_order(120, 1000, 150, 600, 14), false},
    };
}

class RootOrder : public testing::TestWithParam<root_case> {};

INSTANTIATE_TEST_SUITE_P(Orders, RootOrder, testing::ValuesIn(root_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

// The root's tuned settings, on orders of every size.
optimum::root_options tuned()
{
    optimum::root_options root;
    root.least_sizes = 1;
    return root;
}

optimum::solution solve_with(const optimum::order& o, const optimum::root_options& root)
{
    // The passes recorded: the root runs to its end on every order, with no plan before it.
    optimum::solve_options options;
    options.time_limit_seconds = 120.0;
    options.record_passes = true;
    options.root = root;
    return optimum::solve(o, options);
}

// The root's relaxation and bound, and the plan's cost, are the same with the exchanges and more
// columns a pass as without them, and the relaxation is the oracle's where it can list every
// pattern: the inequalities cut off no dual optimum of this master, and the root ends on the
// master itself either way.
TEST_P(RootOrder, TheRootEndsAtTheSameRelaxationAndBoundWithTheExchanges)
{
    const root_case& c = GetParam();
    const optimum::order o = as_order(c.order);
    const glpk_environment environment;
    optimum::root_options before = tuned();
    before.dual_inequalities = false;
    before.columns_per_pass = 1;
    optimum::root_options exchanges = before;
    exchanges.dual_inequalities = true;
    const optimum::solution plain = solve_with(o, before);
    const double z = plain.relaxation;
    const double tolerance = 1e-7 * std::max(1.0, z);
    if (c.oracle) {
        ASSERT_TRUE(plain.relaxation_reached);
        const optimum::model m = optimum::to_model(o);
        const std::optional<double> z_lp = shop_oracle::relaxation(c.order);
        if (!z_lp) {
            ADD_FAILURE() << "the oracle has no relaxation";
            return;
        }
        EXPECT_NEAR(z * static_cast<double>(m.cost_unit), *z_lp, 1e-6 * std::max(1.0, *z_lp));
    }
    for (const optimum::root_options& root : {exchanges, tuned()}) {
        SCOPED_TRACE(std::string{"exchanges "} + (root.dual_inequalities ? "on" : "off") +
                     ", columns a pass " +
                     (root.columns_per_pass ? std::to_string(*root.columns_per_pass) : "tuned"));
        const optimum::solution s = solve_with(o, root);
        if (s.relaxation_reached && plain.relaxation_reached) {
            EXPECT_NEAR(s.relaxation, z, tolerance);
            EXPECT_NEAR(s.relaxation_at_least, plain.relaxation_at_least, 1e-6 * std::max(1.0, z));
        } else {
            // A root past its first passes ends where its rounded bound meets its rounded
            // objective: each run's relaxation lies between its bound and its objective, and the
            // two intervals meet.
            EXPECT_GE(s.relaxation, plain.relaxation_at_least - tolerance);
            EXPECT_GE(plain.relaxation, s.relaxation_at_least - tolerance);
        }
        EXPECT_EQ(s.lower_bound, plain.lower_bound);
        EXPECT_EQ(s.cost, plain.cost);
        EXPECT_EQ(s.proven_optimal, plain.proven_optimal);
        ASSERT_FALSE(s.passes.empty());
        EXPECT_FALSE(s.passes.back().exchanges) << "the root ended with the exchanges open";
    }
}

// While the exchanges are open, every pass prices duals that grow with the width, y_i <= y_j
// where w_i <= w_j, up to GLPK's tolerance on reduced costs (1e-7): the inequalities are in the
// master, with their signs, and the root opens them for its first passes.
TEST_P(RootOrder, ThePassesWithTheExchangesOpenPriceAPieceAtMostAWiderOnesWorth)
{
    const root_case& c = GetParam();
    const optimum::order o = as_order(c.order);
    const optimum::model m = optimum::to_model(o);
    const glpk_environment environment;
    const optimum::solution s = solve_with(o, tuned());
    std::vector<std::size_t> by_width(m.sizes());
    std::iota(by_width.begin(), by_width.end(), std::size_t{0});
    std::ranges::sort(by_width, [&](std::size_t a, std::size_t b) {
        return m.widths[a] != m.widths[b] ? m.widths[a] < m.widths[b] : a < b;
    });
    long open = 0;
    for (std::size_t p = 0; p < s.passes.size(); ++p) {
        const optimum::pass_record& pass = s.passes[p];
        if (!pass.exchanges) {
            continue;
        }
        ++open;
        for (std::size_t k = 0; k + 1 < by_width.size(); ++k) {
            const double narrower = pass.y[by_width[k]];
            const double wider = pass.y[by_width[k + 1]];
            EXPECT_LE(narrower, wider + 1e-7)
                << "pass " << p + 1 << ": width " << m.widths[by_width[k]] << " against "
                << m.widths[by_width[k + 1]];
        }
    }
    if (m.sizes() > 1) {
        EXPECT_GT(open, 0);
    }
}

// An order of fewer sizes than the root's exchanges are for runs its root as before: no pass
// with them open, and the same passes, pass by pass, as with them off.
TEST(RootOrders, OfFewSizesRunTheRootAsBefore)
{
    const optimum::order o =
        as_order({0, 0, 0, {{100, 1, {}}}, {45, 36, 31, 14}, {97, 610, 395, 211}});
    const glpk_environment environment;
    optimum::root_options off;
    off.dual_inequalities = false;
    off.columns_per_pass = 1;
    const optimum::solution plain = solve_with(o, off);
    const optimum::solution s = solve_with(o, {});
    ASSERT_EQ(s.passes.size(), plain.passes.size());
    for (std::size_t p = 0; p < s.passes.size(); ++p) {
        EXPECT_FALSE(s.passes[p].exchanges);
        EXPECT_EQ(s.passes[p].k, plain.passes[p].k);
        EXPECT_EQ(s.passes[p].z, plain.passes[p].z);
        EXPECT_EQ(s.passes[p].y, plain.passes[p].y);
    }
}

// The exchanges are for orders of at most root_most_exchanged_sizes sizes: on sizes each wider
// than half the roll, whose first columns are the master's optimum, the root's first pass has
// them open at that many sizes, and at one more the root runs without them.
TEST(RootOrders, OfManySizesRunTheRootWithoutTheExchanges)
{
    const glpk_environment environment;
    for (const int sizes :
         {optimum::root_most_exchanged_sizes, optimum::root_most_exchanged_sizes + 1}) {
        SCOPED_TRACE(std::to_string(sizes) + " sizes");
        std::vector<int> widths;
        widths.reserve(static_cast<std::size_t>(sizes));
        for (int i = 0; i < sizes; ++i) {
            widths.push_back(500'001 + i);
        }
        const optimum::order o =
            as_order({0, 0, 0, {{1'000'000, 1, {}}}, widths, std::vector<int>(widths.size(), 1)});
        const optimum::solution s = solve_with(o, {});
        ASSERT_FALSE(s.passes.empty());
        EXPECT_EQ(s.passes.front().exchanges, sizes <= optimum::root_most_exchanged_sizes);
        EXPECT_FALSE(s.passes.back().exchanges);
        EXPECT_EQ(s.cost, sizes);
    }
}

// On one stock a pass adds at most its columns a pass: one without the runners-up, and with them
// more than one at some pass of a perfect packing, whose knapsacks meet many improving patterns.
TEST(RootOrders, APassAddsThePricersRunnersUpUpToItsColumns)
{
    const optimum::order o = as_order(perfect_packing(60, 1000, 11));
    const glpk_environment environment;
    for (const int columns : {1, 3}) {
        SCOPED_TRACE(std::to_string(columns) + " columns a pass");
        optimum::root_options root = tuned();
        root.columns_per_pass = columns;
        const optimum::solution s = solve_with(o, root);
        int most = 0;
        for (std::size_t p = 0; p + 1 < s.passes.size(); ++p) {
            most = std::max(most, s.passes[p + 1].k - s.passes[p].k);
        }
        if (columns == 1) {
            EXPECT_EQ(most, 1);
        } else {
            EXPECT_GT(most, 1);
            EXPECT_LE(most, columns);
        }
    }
}

// W = 10, two pieces of 5 and one of 4.
optimum::model two_fives_and_a_four()
{
    optimum::model m;
    m.stocks.push_back({10, 1, std::nullopt});
    m.widths = {5, 4};
    m.demands = {2, 1};
    return m;
}

// The master's columns {5, 5} and {4}. With the exchanges
// open, 1.5 rolls of {5, 5} cut three 5s, one of them cut down to the 4: 1.5 rolls, and the 4's
// dual at most the 5's. Closed, the master is its own again: a roll of each, 2.
TEST(RootMaster, AnExchangeCutsAPieceDownWhileOpenAndNotOnceClosed)
{
    const optimum::model m = two_fives_and_a_four();
    const glpk_environment environment;
    optimum::master_problem master{m};
    EXPECT_FALSE(master.exchanges_open());
    master.close_exchanges(); // none yet: nothing to close
    EXPECT_EQ(master.add_column(0, {{0, 2}}), 0);
    EXPECT_EQ(master.add_column(0, {{1, 1}}), 1);

    ASSERT_TRUE(master.solve(60.0));
    EXPECT_NEAR(master.objective(), 2.0, 1e-9);

    master.open_exchanges();
    EXPECT_TRUE(master.exchanges_open());
    ASSERT_TRUE(master.solve(60.0));
    EXPECT_NEAR(master.objective(), 1.5, 1e-9);
    EXPECT_NEAR(master.exchanged(), 1.0, 1e-9);
    const std::vector<double> y = master.duals();
    EXPECT_LE(y[1], y[0] + 1e-9);
    EXPECT_NEAR(master.values()[0], 1.5, 1e-9);

    master.close_exchanges();
    ASSERT_TRUE(master.solve(60.0));
    EXPECT_NEAR(master.objective(), 2.0, 1e-9);
    EXPECT_NEAR(master.exchanged(), 0.0, 1e-12);
    EXPECT_NEAR(master.values()[0], 1.0, 1e-9);
    EXPECT_NEAR(master.values()[1], 1.0, 1e-9);

    // The pattern columns added since keep their own values.
    EXPECT_EQ(master.add_column(0, {{0, 1}, {1, 1}}), 2);
    ASSERT_TRUE(master.solve(60.0));
    EXPECT_NEAR(master.objective(), 1.5, 1e-9);
    EXPECT_NEAR(master.values()[2], 1.0, 1e-9);

    // A master of one size has no exchange to open.
    optimum::model one = m;
    one.widths = {5};
    one.demands = {2};
    optimum::master_problem single{one};
    single.open_exchanges();
    EXPECT_FALSE(single.exchanges_open());
}

// The same order through the root's column generation: its first passes end with a 5 cut down to
// the 4 (the pattern {5, 4} is worth no more than a roll at the duals that say so), and the root
// goes on without the exchanges to the relaxation, 1.5, whose values cut every piece from the
// master's own patterns, at the objective's cost.
TEST(RootMaster, TheRootEndsOnTheMastersOwnSolution)
{
    const optimum::model m = two_fives_and_a_four();
    const glpk_environment environment;
    optimum::solve_options options;
    options.root = tuned();
    optimum::run_clock clock{options};
    optimum::column_generation generation{m, clock};
    std::vector<optimum::pass_record> passes;
    const optimum::generation_result root =
        generation.run({m.demands, m.stock_counts(), {}, 0, {}}, -1, &passes, true);
    EXPECT_TRUE(root.converged);
    EXPECT_TRUE(root.master_optimal);
    EXPECT_NEAR(root.z, 1.5, 1e-9);
    ASSERT_FALSE(passes.empty());
    EXPECT_TRUE(passes.front().exchanges);
    EXPECT_FALSE(passes.back().exchanges);

    const optimum::master_problem& master = generation.master();
    EXPECT_FALSE(master.exchanges_open());
    EXPECT_NEAR(master.uncut(), 0.0, 1e-9);
    const std::vector<double> x = master.values();
    std::vector<double> cut(m.sizes(), 0.0);
    double cost = 0.0;
    for (int j = 0; j < master.columns(); ++j) {
        for (const auto& [i, n] : master.column(j)) {
            cut[static_cast<std::size_t>(i)] += n * x[static_cast<std::size_t>(j)];
        }
        cost += static_cast<double>(m.stocks[static_cast<std::size_t>(master.stock_of(j))].cost) *
                x[static_cast<std::size_t>(j)];
    }
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        EXPECT_GE(cut[i], m.demands[i] - 1e-9) << "size " << i;
    }
    EXPECT_NEAR(cost, master.objective(), 1e-9);
}

} // namespace
