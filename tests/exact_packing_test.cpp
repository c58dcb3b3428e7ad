// The search for a plan of full rolls, on orders made so that one exists and on orders that have
// none it may find. Every plan is checked against the model by the test's own sums.
#include "model/model.hpp"
#include "read/order.hpp"
#include "solve/exact_packing.hpp"
#include "solve/solver.hpp"
#include "solve/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using optimum::model;
using optimum::plan_rolls;

// The rolls of a plan that cuts every demand exactly in patterns of stock 0 that fit it (that
// fill it, where `full`), each of at most `most_pieces` (0 for any); by the test's own sums.
long long plan_rolls_of(const model& m, const plan_rolls& plan, bool full, int most_pieces)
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
        if (full) {
            EXPECT_EQ(used, m.stocks.front().capacity);
        } else {
            EXPECT_LE(used, m.stocks.front().capacity);
        }
        if (most_pieces > 0) {
            EXPECT_LE(pieces, most_pieces);
        }
        rolls += times;
    }
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        EXPECT_EQ(cut[i], m.demands[i]) << "size " << i;
    }
    return rolls;
}

// The rolls of a plan of full rolls, each of at most `most_pieces`.
long long full_rolls(const model& m, const plan_rolls& plan, int most_pieces = 3)
{
    return plan_rolls_of(m, plan, true, most_pieces);
}

// The order of `counts[w]` pieces of each width w on one stock of `width`, widest first.
model of_counts(int width, const std::vector<int>& counts)
{
    model m{{{width, 1, std::nullopt}}, {}, {}, 0, 1};
    for (int w = static_cast<int>(counts.size()) - 1; w > 0; --w) {
        if (counts[static_cast<std::size_t>(w)] > 0) {
            m.widths.push_back(w);
            m.demands.push_back(counts[static_cast<std::size_t>(w)]);
        }
    }
    return m;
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
    return of_counts(width, counts);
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

// Whether the pieces fill `rolls` rolls of stock 0 exactly, or with `exactly` false fit in them,
// each roll of at most `most_pieces` (0 for any): each piece in turn, the widest first, is put in
// every roll it fits, no two alike (as much left, as many pieces) tried both.
bool fills_rolls_exactly(const model& m, long long rolls, int most_pieces, bool exactly = true)
{
    std::vector<int> pieces;
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        pieces.insert(pieces.end(), static_cast<std::size_t>(m.demands[i]), m.widths[i]);
    }
    std::ranges::sort(pieces, std::greater<>{});
    const int width = m.stocks.front().capacity;
    std::vector<int> left(static_cast<std::size_t>(rolls), width);
    std::vector<int> count(static_cast<std::size_t>(rolls), 0);
    const auto place = [&](const auto& self, std::size_t k) -> bool {
        if (k == pieces.size()) {
            return !exactly || std::ranges::all_of(left, [](int l) { return l == 0; });
        }
        for (std::size_t r = 0; r < left.size(); ++r) {
            bool same_as_before = false;
            for (std::size_t q = 0; q < r; ++q) {
                same_as_before = same_as_before || (left[q] == left[r] && count[q] == count[r]);
            }
            if (same_as_before || left[r] < pieces[k] ||
                (most_pieces > 0 && count[r] == most_pieces)) {
                continue;
            }
            left[r] -= pieces[k];
            ++count[r];
            const bool done = self(self, k + 1);
            left[r] += pieces[k];
            --count[r];
            if (done) {
                return true;
            }
        }
        return false;
    };
    return place(place, 0);
}

// Small random orders whose pieces fill a whole number of rolls, on rolls of more than one word
// of bits: the complete search finds a plan where the test's own search over every placement of
// the pieces finds one, and proves there is none where it finds none, with and without a limit
// on the pieces a roll.
TEST(FullRollPlan, AgreesWithASearchOverEveryPlacementOfThePieces)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    std::mt19937 random{20261227};
    int found = 0;
    int none = 0;
    for (int draw = 0; draw < 300; ++draw) {
        const int width = std::uniform_int_distribution<int>{60, 200}(random);
        const int rolls = std::uniform_int_distribution<int>{2, 4}(random);
        // Pieces of a sixth to a half of the roll, the last one what the rolls leave over.
        std::vector<int> counts(static_cast<std::size_t>(width) + 1, 0);
        int left = width * rolls;
        // One draw in three of four widths only, ordered several times each.
        const std::array<int, 4> few{width / 6, width / 5, width / 4, width / 3};
        while (left > width / 2) {
            const int w = draw % 3 == 1
                              ? few[static_cast<std::size_t>(
                                    std::uniform_int_distribution<int>{0, 3}(random))]
                              : std::uniform_int_distribution<int>{width / 6, width / 2}(random);
            ++counts[static_cast<std::size_t>(w)];
            left -= w;
        }
        if (left < width / 6) {
            continue;
        }
        ++counts[static_cast<std::size_t>(left)];
        model m = of_counts(width, counts);
        m.max_pieces = draw % 3 == 0 ? 3 : 0;
        SCOPED_TRACE("draw " + std::to_string(draw));
        const bool fills = fills_rolls_exactly(m, rolls, m.max_pieces);
        const optimum::full_roll_plans plans =
            optimum::full_roll_plan(m, optimum::exact_packing_nodes, 600.0, clock);
        EXPECT_NE(plans.plan.has_value(), plans.none);
        EXPECT_EQ(plans.plan.has_value(), fills);
        if (plans.plan) {
            EXPECT_EQ(full_rolls(m, *plans.plan, m.max_pieces), rolls);
            ++found;
        } else {
            ++none;
        }
    }
    // Both kinds were drawn.
    EXPECT_GT(found, 20);
    EXPECT_GT(none, 20);
}

// The 15 pieces of the Petersen graph's edges uv, of width c + p_u + p_v, on rolls
// 5c + sum_u p_u wide: each of its 6 perfect matchings fills a roll, and their halves cut every
// piece once, but no 3 of them are disjoint, and with these potentials no 3 disjoint sets of 5
// pieces fill 3 rolls. With the potentials all 0 every piece is a fifth of the roll.
model petersen_pieces(const std::vector<int>& potentials, int c)
{
    constexpr std::array<std::array<int, 2>, 15> edges{{{0, 1},
                                                        {1, 2},
                                                        {2, 3},
                                                        {3, 4},
                                                        {4, 0},
                                                        {0, 5},
                                                        {1, 6},
                                                        {2, 7},
                                                        {3, 8},
                                                        {4, 9},
                                                        {5, 7},
                                                        {7, 9},
                                                        {9, 6},
                                                        {6, 8},
                                                        {8, 5}}};
    const int width = (5 * c) + std::accumulate(potentials.begin(), potentials.end(), 0);
    std::map<int, int, std::greater<>> demand;
    for (const auto& [u, v] : edges) {
        ++demand[c + potentials[static_cast<std::size_t>(u)] +
                 potentials[static_cast<std::size_t>(v)]];
    }
    model m{{{width, 1, std::nullopt}}, {}, {}, 0, 1};
    for (const auto& [w, d] : demand) {
        m.widths.push_back(w);
        m.demands.push_back(d);
    }
    return m;
}

const std::vector<int> petersen_potentials{1180, 675, 35, 1075, 595, 990, 1205, 315, 830, 65};
constexpr int petersen_c = 14'607;

// The one plan of an order cuts a size several times in the one pattern that cuts another: both
// searches find it, on demands that take one, two, three and four pieces of it; and two sizes
// twice each.
TEST(FullRollPlan, FindsAPatternThatCutsASizeSeveralTimes)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    for (const int times : {1, 2, 3, 4}) {
        SCOPED_TRACE(std::to_string(times) + " pieces of width 2");
        const model m{{{10, 1, std::nullopt}}, {10 - (2 * times), 2}, {1, times}, 0, 1};
        const optimum::full_roll_plans full = optimum::full_roll_plan(m, 1000, 600.0, clock);
        const optimum::full_roll_plans at =
            optimum::plan_at_the_duals(m, {8.0, 2.0}, 1, 1000, 600.0, clock);
        EXPECT_TRUE(full.plan);
        EXPECT_TRUE(at.plan);
    }
    // The one pattern cuts two sizes twice each, of 2 or of 4 ordered: neither size's own count
    // finds it alone.
    for (const int ordered : {2, 4}) {
        SCOPED_TRACE(std::to_string(ordered) + " of each ordered");
        const model twice{{{10, 1, std::nullopt}}, {3, 2}, {ordered, ordered}, 0, 1};
        EXPECT_TRUE(optimum::full_roll_plan(twice, 1000, 600.0, clock).plan);
        EXPECT_TRUE(
            optimum::plan_at_the_duals(twice, {3.0, 2.0}, ordered / 2, 1000, 600.0, clock).plan);
    }
}

// The search proves nothing where it may not cut next a size of which it lists more patterns
// than it keeps: with none kept, not even on an order that has no plan, nor one that has.
TEST(FullRollPlan, ProvesNothingWhereItListsNoSizesPatternsInFull)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    const model no_plan{
        {{12, 1, std::nullopt}}, {11, 10, 9, 6, 5, 4, 2, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, 0, 1};
    EXPECT_TRUE(optimum::full_roll_plan(no_plan, 1000, 600.0, clock).none);
    const optimum::full_roll_plans capped = optimum::full_roll_plan(no_plan, 1000, 600.0, clock, 0);
    EXPECT_FALSE(capped.none);
    EXPECT_FALSE(capped.plan);
    const model plan{{{12, 1, std::nullopt}}, {6, 4}, {2, 3}, 0, 1};
    EXPECT_TRUE(optimum::full_roll_plan(plan, 1000, 600.0, clock).plan);
    EXPECT_FALSE(optimum::full_roll_plan(plan, 1000, 600.0, clock, 0).none);
}

// A node at which no size left has all its patterns listed is a node of the budget too: the 8's
// two patterns are all it may cut, and each leaves only sizes of more than 2 patterns, so the
// search ends at 3 nodes, and within a budget of 2 it is out of them. Were those nodes free, a
// search whose every branch ends so would run past its budget until its time is up.
TEST(FullRollPlan, CountsTheNodesAtWhichNoSizeCanBeCutNext)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    const model m{{{10, 1, std::nullopt}}, {8, 2, 1}, {1, 5, 12}, 0, 1};
    const optimum::full_roll_plans ended = optimum::full_roll_plan(m, 1000, 600.0, clock, 2);
    EXPECT_FALSE(ended.plan);
    EXPECT_FALSE(ended.none);
    EXPECT_EQ(ended.nodes, 3);
    EXPECT_LE(optimum::full_roll_plan(m, 2, 600.0, clock, 2).nodes, 3);
    EXPECT_TRUE(optimum::full_roll_plan(m, 1000, 600.0, clock).plan);
}

// The Petersen pieces fill 3 rolls in the relaxation and no plan of 3: the search proves there
// is none, as the test's own search does; beside triples of widths that are multiples of 5 (the
// pieces are not, so a roll holds 5 of them or none) it proves the same, where the relaxation is
// a roll below the optimum. With every potential 0 it finds the plan of 3 rolls.
TEST(FullRollPlan, ProvesThereIsNoPlanOfFullRollsWhereTheRelaxationIsARollShort)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    const model gadget = petersen_pieces(petersen_potentials, petersen_c);
    ASSERT_EQ(gadget.stocks.front().capacity, 80'000);
    EXPECT_FALSE(fills_rolls_exactly(gadget, 3, 0));
    const optimum::full_roll_plans alone =
        optimum::full_roll_plan(gadget, optimum::exact_packing_nodes, 600.0, clock);
    EXPECT_TRUE(alone.none);
    EXPECT_FALSE(alone.plan);

    std::mt19937 random{402};
    model with_triples = triples(random, 129, 16'000, 1600, true);
    with_triples.stocks = gadget.stocks;
    for (int& w : with_triples.widths) {
        w *= 5;
    }
    with_triples.widths.insert(with_triples.widths.end(), gadget.widths.begin(),
                               gadget.widths.end());
    with_triples.demands.insert(with_triples.demands.end(), gadget.demands.begin(),
                                gadget.demands.end());
    const optimum::full_roll_plans both =
        optimum::full_roll_plan(with_triples, optimum::exact_packing_nodes, 600.0, clock);
    EXPECT_TRUE(both.none);
    EXPECT_FALSE(both.plan);

    const model fifths = petersen_pieces(std::vector<int>(10, 0), 16'000);
    const optimum::full_roll_plans plan =
        optimum::full_roll_plan(fifths, optimum::exact_packing_nodes, 600.0, clock);
    if (!plan.plan) {
        ADD_FAILURE() << "no plan of the fifths";
        return;
    }
    EXPECT_EQ(full_rolls(fifths, *plan.plan, 5), 3);
}

// The Petersen pieces beside 129 rolls of triples, 402 pieces: the relaxation is 132 and the
// optimum 133. The complete search proves that before the root, and the plans of fullest rolls
// find the plan of 133.
TEST(FullRollPlan, ProvesTheKinOfTheHardestPerfectPackingsBeforeTheRoot)
{
    std::mt19937 random{402};
    model m = triples(random, 129, 16'000, 1600, true);
    const model gadget = petersen_pieces(petersen_potentials, petersen_c);
    m.stocks = gadget.stocks;
    for (int& w : m.widths) {
        w *= 5;
    }
    m.widths.insert(m.widths.end(), gadget.widths.begin(), gadget.widths.end());
    m.demands.insert(m.demands.end(), gadget.demands.begin(), gadget.demands.end());
    optimum::solve_options options;
    options.time_limit_seconds = 30.0;
    const optimum::solution s = optimum::solve(m, options);
    EXPECT_TRUE(s.proven_optimal);
    EXPECT_EQ(s.end, optimum::ending::proven_by_search);
    EXPECT_EQ(s.lower_bound, 133);
    EXPECT_EQ(s.whole_rolls, 133);
    EXPECT_EQ(s.stats.root_passes, 0);
}

// Small random orders, random duals and a number of rolls near the width bound: the search at
// the duals finds a plan of at most those rolls where the test's own search over every placement
// of the pieces finds one, and proves there is none where it finds none, whatever the duals.
TEST(PlanAtTheDuals, AgreesWithASearchOverEveryPlacementOfThePiecesAtAnyDuals)
{
    const optimum::solve_options options;
    const optimum::run_clock clock{options};
    std::mt19937 random{1027};
    int found = 0;
    int none = 0;
    for (int draw = 0; draw < 300; ++draw) {
        const int width = std::uniform_int_distribution<int>{60, 200}(random);
        const int pieces = std::uniform_int_distribution<int>{4, 9}(random);
        std::vector<int> counts(static_cast<std::size_t>(width) + 1, 0);
        long long total = 0;
        // One draw in three of three widths only, ordered several times each.
        const std::array<int, 3> few{width / 6, width / 5, width / 4};
        for (int k = 0; k < pieces; ++k) {
            const int w =
                draw % 3 == 1
                    ? few[static_cast<std::size_t>(
                          std::uniform_int_distribution<int>{0, 2}(random))]
                    : std::uniform_int_distribution<int>{width / 6, (2 * width) / 3}(random);
            ++counts[static_cast<std::size_t>(w)];
            total += w;
        }
        model m = of_counts(width, counts);
        std::vector<double> duals;
        duals.reserve(m.sizes());
        for (const int w : m.widths) {
            // Near the width duals, or anything.
            duals.push_back(draw % 2 == 0
                                ? w * std::uniform_real_distribution<double>{0.9, 1.1}(random)
                                : std::uniform_real_distribution<double>{0.0, 1.0}(random));
        }
        m.max_pieces = draw % 5 == 0 ? 2 : 0;
        const long long rolls = ((total + width - 1) / width) + (draw % 3 == 0 ? 1 : 0);
        SCOPED_TRACE("draw " + std::to_string(draw));
        const bool fits = fills_rolls_exactly(m, rolls, m.max_pieces, false);
        const optimum::full_roll_plans at =
            optimum::plan_at_the_duals(m, duals, rolls, optimum::exact_packing_nodes, 600.0, clock);
        EXPECT_NE(at.plan.has_value(), at.none);
        EXPECT_EQ(at.plan.has_value(), fits);
        if (at.plan) {
            EXPECT_LE(plan_rolls_of(m, *at.plan, false, m.max_pieces), rolls);
            ++found;
        } else {
            ++none;
        }
    }
    EXPECT_GT(found, 20);
    EXPECT_GT(none, 20);
}

// examples/hard-above-the-bound.txt, the hardest of 1500 random orders of 200 pieces on rolls
// 1000 wide (widths 200 to 800, most ordered once): the relaxation is 102 and the optimum 103. At
// the relaxation's duals a plan of 102 rolls cuts only patterns of reduced cost 0, some thousands,
// and the search over them proves there is none, where the tree's column bounds left it open for
// four minutes.
TEST(PlanAtTheDuals, ProvesAHardOrderOneRollAboveItsRelaxation)
{
    const model m = optimum::to_model(
        optimum::read_order_file(std::string{EXAMPLES} + "/hard-above-the-bound.txt"));
    // A sanitized build takes some 11 s, 9 of them in the search, which has a quarter of the time
    // left after the dives, and more under a parallel suite, which gives this test four times the
    // others' time, 180 s.
    optimum::solve_options options;
    options.time_limit_seconds = 160.0;
    const optimum::solution s = optimum::solve(m, options);
    EXPECT_TRUE(s.proven_optimal);
    EXPECT_EQ(s.end, optimum::ending::proven_by_search);
    EXPECT_EQ(s.lower_bound, 103);
    EXPECT_EQ(s.whole_rolls, 103);
    EXPECT_TRUE(s.relaxation_reached);
    EXPECT_NEAR(s.relaxation, 102.0, 1e-6);
}

} // namespace
