// The solver of an order, against the oracle's answers for small orders: the relaxation over all
// patterns, the lower bound, and a plan of whole rolls that fits, covers the order and, wherever
// the bound is the optimum, meets it.
#include "glpk_support.hpp"
#include "order_oracle.hpp"
#include "solve/solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

optimum::order as_order(const order_oracle::small_order& s)
{
    optimum::order o;
    o.stocks.push_back({s.roll_width, 0, s.roll_width, 0, std::nullopt, ""});
    for (std::size_t i = 0; i < s.widths.size(); ++i) {
        o.sizes.push_back({s.widths[i], s.demands[i], "", 0});
    }
    return o;
}

std::string describe(const order_oracle::small_order& s)
{
    std::string text = "W " + std::to_string(s.roll_width) + ":";
    for (std::size_t i = 0; i < s.widths.size(); ++i) {
        text += " " + std::to_string(s.widths[i]) + "x" + std::to_string(s.demands[i]);
    }
    return text;
}

// Every pattern fits the roll, the plan cuts every demand, and its rolls are whole_rolls.
void expect_plan_of(const order_oracle::small_order& s, const optimum::solution& sol)
{
    long long rolls = 0;
    std::vector<long long> cut(s.widths.size(), 0);
    for (const optimum::plan_line& line : sol.plan) {
        EXPECT_GT(line.rolls, 0);
        long long used = 0;
        for (const auto& [size, count] : line.a) {
            ASSERT_GE(size, 0);
            ASSERT_LT(static_cast<std::size_t>(size), s.widths.size());
            const auto i = static_cast<std::size_t>(size);
            EXPECT_GE(count, 1);
            used += static_cast<long long>(count) * s.widths[i];
            cut[i] += static_cast<long long>(line.rolls) * count;
        }
        EXPECT_LE(used, s.roll_width);
        rolls += line.rolls;
    }
    EXPECT_EQ(rolls, sol.whole_rolls);
    for (std::size_t i = 0; i < s.widths.size(); ++i) {
        EXPECT_GE(cut[i], s.demands[i]) << "size " << i + 1;
    }
}

// The answers for one order, checked against the oracle's. Returns whether the solver proved its
// plan optimal.
bool expect_oracle_answers(const order_oracle::small_order& s, bool tree_alone = false)
{
    SCOPED_TRACE(describe(s) + (tree_alone ? ", the tree alone" : ""));
    const glpk_environment environment;
    const optimum::solution sol =
        optimum::solve(as_order(s), {.time_limit_seconds = 60.0, .tree_alone = tree_alone});
    const double z_lp = order_oracle::relaxation(s);
    const int z_ip = order_oracle::fewest_rolls(s);

    if (sol.relaxation_reached) {
        EXPECT_NEAR(sol.relaxation, z_lp, 1e-6 * z_lp);
    } else {
        // The root stopped where its rounded bound met its rounded objective.
        EXPECT_GE(sol.relaxation, z_lp - (1e-6 * z_lp));
        EXPECT_EQ(static_cast<long long>(std::ceil(sol.relaxation - 1e-9)),
                  static_cast<long long>(std::ceil(z_lp - 1e-9)));
    }
    expect_plan_of(s, sol);
    // The second phase never adds a pattern (and never costs a roll: the optimum below holds).
    EXPECT_LE(static_cast<long>(sol.plan.size()), sol.stats.patterns_before);
    // The search is complete: every order ends proven, above the bound or not.
    EXPECT_TRUE(sol.proven_optimal) << sol.whole_rolls << " rolls, optimum " << z_ip;
    EXPECT_EQ(sol.whole_rolls, z_ip);
    EXPECT_EQ(sol.lower_bound, z_ip);
    if (!tree_alone) {
        EXPECT_EQ(sol.end, z_ip == static_cast<long long>(std::ceil(z_lp - 1e-9))
                               ? optimum::ending::proven_by_bound
                               : optimum::ending::proven_by_search);
    }
    return sol.proven_optimal;
}

TEST(Solver, TheTextbookOrderNeedsItsRelaxationRoundedUp)
{
    const order_oracle::small_order textbook{100, {45, 36, 31, 14}, {97, 610, 395, 211}};
    const glpk_environment environment;
    const optimum::solution sol = optimum::solve(as_order(textbook), {});
    EXPECT_NEAR(sol.relaxation, 452.25, 1e-9);
    EXPECT_EQ(sol.lower_bound, 453);
    EXPECT_EQ(sol.whole_rolls, 453);
    EXPECT_TRUE(sol.proven_optimal);
    expect_plan_of(textbook, sol);
}

struct small_case {
    const char* name;
    order_oracle::small_order order;
};

// Orders where one width or the roll width decides the answer.
std::vector<small_case> small_cases()
{
    return {
        {"OneSize", {10, {3}, {10}}},                  // 3 a roll: 4 rolls
        {"WidthOfTheRoll", {10, {10, 1}, {3, 5}}},     // the 1s need a roll of their own
        {"ExactFill", {10, {6, 4}, {5, 5}}},           // 6 + 4 fill a roll: 5 rolls
        {"OneWiderThanFits", {10, {6, 5}, {4, 4}}},    // 6 + 5 is 11: 4 + 2 rolls
        {"HalfRollsRoundUp", {100, {51, 50}, {1, 3}}}, // 1 + 2 rolls
        {"DemandOneOfEach", {20, {11, 9, 8, 7, 5}, {1, 1, 1, 1, 1}}},
        {"ManyTinyPieces", {100, {1, 99}, {400, 3}}},
        {"OneRollAboveTheBound", {22, {7, 11, 12, 5}, {4, 3, 4, 3}}},   // 7 rolls, relaxation 6
        {"AboveTheBoundOnThirty", {30, {16, 15, 6, 10}, {4, 3, 5, 3}}}, // 7 rolls, relaxation 6
        {"AboveTheBoundOnFiftyEight", {58, {27, 32, 19, 13}, {3, 3, 3, 3}}}, // 6, relaxation 5
        // Orders whose plans dives once missed: 14 rolls (relaxation 13.92), and 9, the bound.
        {"HalvesAndQuarters", {1'000'000, {499'992, 249'991, 333'333, 499'996}, {8, 11, 5, 11}}},
        {"NearThirds",
         {1'000'000, {250'000, 333'329, 499'990, 333'332, 333'326}, {10, 1, 5, 5, 6}}},
    };
}

void PrintTo(const small_case& c, std::ostream* os)
{
    *os << c.name;
}

class SmallOrder : public testing::TestWithParam<small_case> {};

INSTANTIATE_TEST_SUITE_P(Orders, SmallOrder, testing::ValuesIn(small_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(SmallOrder, AgreesWithTheOracle)
{
    expect_oracle_answers(GetParam().order);
}

// The tree alone, with no plan but its nodes' whole solutions: no decision cuts off a plan that
// the oracle's optimum needs, and closing every node proves it.
TEST_P(SmallOrder, TheTreeAloneFindsAndProvesTheOracleOptimum)
{
    expect_oracle_answers(GetParam().order, true);
}

// Random small orders, the same ones on every run: up to five sizes, rolls up to 100 wide.
TEST(Solver, AgreesWithTheOracleOnRandomSmallOrders)
{
    std::mt19937 random{20261223};
    const auto uniform = [&](int lo, int hi) {
        return lo + static_cast<int>(random() % static_cast<std::uint32_t>(hi - lo + 1));
    };
    int proven = 0;
    constexpr int orders = 400;
    for (int n = 0; n < orders; ++n) {
        order_oracle::small_order s;
        s.roll_width = uniform(20, 100);
        const int m = uniform(1, 5);
        while (static_cast<int>(s.widths.size()) < m) {
            const int w = uniform((s.roll_width / 6) + 1, s.roll_width);
            if (std::ranges::find(s.widths, w) == s.widths.end()) {
                s.widths.push_back(w);
                s.demands.push_back(uniform(1, 60));
            }
        }
        proven += expect_oracle_answers(s) ? 1 : 0;
        expect_oracle_answers(s, true);
        if (HasFailure()) {
            return;
        }
    }
    RecordProperty("proven", proven);
}

} // namespace

namespace {

// Two sizes on rolls of 10^6: d1 pieces wider than half a roll, each roll of them filled with as
// many narrow pieces as fit, and one narrow piece more, so that the optimum is d1 + 1 rolls, the
// last of them nearly empty. The master's values then sit within GLPK's tolerances of whole
// numbers while a plan read off them falls a piece short.
struct leftover_case {
    int wide = 0;
    int narrow = 0;
    int wide_demand = 0;
};

std::vector<leftover_case> leftover_cases()
{
    std::vector<leftover_case> cases;
    for (const int wide : {500'001, 600'001, 750'000, 999'999}) {
        for (const int narrow : {1, 2, 3, 7, 1000, 99'999}) {
            for (const int wide_demand : {1, 2, 5}) {
                if (1'000'000 - wide >= narrow) {
                    cases.push_back({wide, narrow, wide_demand});
                }
            }
        }
    }
    return cases;
}

} // namespace

// The order 600001 x 2, 2 x 399999 on 10^6 once ended with "the plan does not cover the demand
// of size 2": its second phase read 2 rolls of one pattern off a whole-looking solution.
TEST(Solver, OnePieceLeftOverOnWideRollsTakesARollMore)
{
    const glpk_environment environment;
    for (const leftover_case& c : leftover_cases()) {
        const int per_roll = (1'000'000 - c.wide) / c.narrow;
        order_oracle::small_order s{
            1'000'000, {c.wide, c.narrow}, {c.wide_demand, (c.wide_demand * per_roll) + 1}};
        SCOPED_TRACE(describe(s));
        const optimum::solution sol = optimum::solve(as_order(s), {.time_limit_seconds = 20.0});
        expect_plan_of(s, sol);
        EXPECT_TRUE(sol.proven_optimal);
        EXPECT_EQ(sol.whole_rolls, c.wide_demand + 1);
    }
}

// A plan that meets the width bound rounded up is proven before the root, which then never runs:
// the relaxation is known to lie between the width bound and the plan. Pairs of pieces that fill
// a roll of 150 exactly, and one piece more: 100 sizes, so that the plans before the root pay.
TEST(Solver, APlanAtTheRoundedWidthBoundEndsTheRunBeforeTheRoot)
{
    order_oracle::small_order s{150, {}, {}};
    for (int w = 26; w < 75; ++w) {
        s.widths.insert(s.widths.end(), {w, 150 - w});
        s.demands.insert(s.demands.end(), {3, 3});
    }
    s.widths.push_back(75);
    s.demands.push_back(1);
    const glpk_environment environment;
    const optimum::solution sol = optimum::solve(as_order(s), {.time_limit_seconds = 60.0});
    expect_plan_of(s, sol);
    long long width = 0;
    for (std::size_t i = 0; i < s.widths.size(); ++i) {
        width += static_cast<long long>(s.widths[i]) * s.demands[i];
    }
    EXPECT_EQ(sol.whole_rolls, (width + 149) / 150);
    EXPECT_TRUE(sol.proven_optimal);
    EXPECT_EQ(sol.end, optimum::ending::proven_by_bound);
    EXPECT_EQ(sol.stats.passes, 0) << "the root ran";
    EXPECT_FALSE(sol.relaxation_reached);
    EXPECT_NEAR(sol.relaxation_at_least, static_cast<double>(width) / 150.0, 1e-9);
    EXPECT_EQ(sol.relaxation, static_cast<double>(sol.cost));
}
