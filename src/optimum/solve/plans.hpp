// Plans made without the master's solutions: the greedy plan, and plans of fullest rolls, each
// perhaps repacked.
#pragma once

#include "model/model.hpp"
#include "solve/clock.hpp"
#include "solve/plan_rolls.hpp"
#include "solve/pricing.hpp"
#include "solve/search.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace optimum {

// Covers the demands r with new rolls of the stock left, each filled greedily: on every stock
// there is still a roll of, sizes by decreasing width, as many pieces of each as fit and are
// still wanted; the roll of least cost per unit of width it fills is taken, and repeated while
// every piece it holds is still wanted that many times and its stock lasts. Adds the rolls to
// `plan`. False if some demand could not be covered.
bool fill_greedily(const model& m, std::vector<int> r, std::vector<int> stock_left,
                   plan_rolls& plan);

// Plans of fullest rolls, one per attempt: every roll cut around the widest piece left, as full as
// the pieces left can fill it (a knapsack over their widths), on the stock of least cost per unit
// of width filled. Attempt 0 takes, of equally full rolls, the one of widest pieces, which leaves
// the narrow ones to fill the last rolls; each later attempt breaks those ties by a fixed sequence
// of nudges of its own. Orders whose optimum fills nearly every roll, as perfect packings do, come
// near their bound so. Nothing if the stock cannot cover the order this way, or if the clock says
// to stop first (a knapsack a roll takes some ms on rolls of 80,000 and 1000 sizes).
std::optional<plan_rolls> fullest_rolls(const model& m, knapsack_pricer& pricer, int attempt,
                                        const run_clock& clock);

// Where a run of fullest-roll plans ended: the attempt after the last one made, and whether
// they ended for one that cost more than `near` above the goal, so that none should follow.
struct fullest_roll_run {
    int next_attempt = 0;
    bool far = false;
};

// The search: plans of fullest rolls, attempts [from, to), offered and shown, until the best plan
// costs `goal` or the clock says stop. With `near`, each is repacked within `per_roll` moves per
// roll, and the attempts end after the first that costs more than `near` above `goal`.
fullest_roll_run fullest_roll_plans(search_context& c, knapsack_pricer& pricer, long long goal,
                                    std::pair<int, int> attempts,
                                    std::optional<long long> near = std::nullopt,
                                    long per_roll = 0);

} // namespace optimum
