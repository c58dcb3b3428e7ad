// A plan as the searches make it, rolls per pattern of a stock, and what every search does with
// one: its cost, the demands its rolls take off, the stock that cuts a pattern cheapest, and the
// best plan so far.
#pragma once

#include "model/model.hpp"
#include "model/pattern.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace optimum {

// A plan as rolls per pattern of a stock. Its patterns need not be the master's: the greedy plan
// comes before the root, whose passes start from the model's own first patterns.
using plan_rolls = std::map<std::pair<int, sparse_pattern>, long long>;

// What the plan's rolls cost: sum of rolls times c_s.
long long plan_cost(const model& m, const plan_rolls& plan);

// Takes t rolls of pattern a off the demands r, none below 0. Returns whether any fell.
bool cut_from(std::vector<int>& r, const sparse_pattern& a, long long t);

// Of the stocks s for which fill(s) gives a pattern (with the width of its pieces, > 0), the one
// of least cost per unit of width filled, c_s / width, and its pattern; the first of equals;
// nothing if fill gives none. Every plan search and the first columns take their stock so.
template <typename Pattern, typename Fill>
std::optional<std::pair<int, Pattern>> cheapest_per_width(const model& m, Fill fill)
{
    std::optional<std::pair<int, Pattern>> chosen;
    double chosen_rate = 0.0;
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        std::optional<std::pair<Pattern, long long>> made = fill(s);
        if (!made) {
            continue;
        }
        const double rate =
            static_cast<double>(m.stocks[s].cost) / static_cast<double>(made->second);
        if (!chosen || rate < chosen_rate) {
            chosen.emplace(static_cast<int>(s), std::move(made->first));
            chosen_rate = rate;
        }
    }
    return chosen;
}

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
