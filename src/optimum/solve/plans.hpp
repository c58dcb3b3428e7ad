// Plans made without the master's solutions: the greedy plan, plans of fullest rolls, and the
// best plan so far.
#pragma once

#include "model/model.hpp"
#include "solve/column_generation.hpp"
#include "solve/pricing.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace optimum {

// A plan as rolls per pattern of a stock. Its patterns need not be the master's: the greedy plan
// comes before the root, whose passes start from the model's own first patterns.
using plan_rolls = std::map<std::pair<int, sparse_pattern>, long long>;

// Covers the demands r with new rolls of the stock left, each filled greedily: on every stock
// there is still a roll of, sizes by decreasing width, as many pieces of each as fit and are
// still wanted; the roll of least cost per unit of width it fills is taken, and repeated while
// every piece it holds is still wanted that many times and its stock lasts. Adds the rolls to
// `plan`. False if some demand could not be covered.
bool fill_greedily(const model& m, std::vector<int> r, std::vector<int> stock_left,
                   plan_rolls& plan);

// The best plan so far and its cost.
class incumbent {
public:
    explicit incumbent(const model& m) : model_{m} {}
    // Takes the plan if it costs less than the best so far (or is the first).
    void offer(const plan_rolls& plan);
    // Takes a plan of no greater cost in the best one's place (std::logic_error otherwise).
    void replace(const plan_rolls& plan);
    [[nodiscard]] bool found() const { return found_; }
    [[nodiscard]] long long cost() const { return cost_; }
    [[nodiscard]] const plan_rolls& plan() const { return plan_; }

private:
    const model& model_;
    plan_rolls plan_;
    long long cost_ = 0;
    bool found_ = false;
};

// Plans of fullest rolls, one per attempt: every roll cut around the widest piece left, as full as
// the pieces left can fill it (a knapsack over their widths), on the stock of least cost per unit
// of width filled. Attempt 0 takes, of equally full rolls, the one of widest pieces, which leaves
// the narrow ones to fill the last rolls; each later attempt breaks those ties by a fixed sequence
// of nudges of its own. Orders whose optimum fills nearly every roll, as perfect packings do, come
// near their bound so. Nothing if the stock cannot cover the order this way, or if the clock says
// to stop first (a knapsack a roll takes some ms on rolls of 80,000 and 1000 sizes).
std::optional<plan_rolls> fullest_rolls(const model& m, knapsack_pricer& pricer, int attempt,
                                        const run_clock& clock);

// SplitMix64: the fixed sequences of the heuristics, the same on every machine.
class random_bits {
public:
    explicit random_bits(std::uint64_t seed) : state_{seed} {}
    std::uint64_t next()
    {
        state_ += 0x9E3779B97F4A7C15U;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9U;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBU;
        return z ^ (z >> 31U);
    }
    // Uniform in [0, n), n > 0 (the bias of the modulo is below 2^-40 for the n used here).
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

} // namespace optimum
