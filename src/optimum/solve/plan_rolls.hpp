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

// Whether the plan is one, in whole numbers: each line of at least one roll and one piece, each
// pattern fits its stock and the piece limit, no stock gives more rolls than it has, and every
// demand is cut.
bool is_plan(const model& m, const plan_rolls& plan);

// The best plan so far and its cost. It takes only plans that are plans (is_plan): a search that
// reads a plan off the master's values in doubles (a value within GLPK's tolerances of a whole
// number, a solve cut short) may offer one that falls a piece short, and that plan must not take
// the place of a true one.
class incumbent {
public:
    explicit incumbent(const model& m) : model_{m} {}
    // Takes the plan if it is one and costs less than the best so far (or is the first).
    void offer(const plan_rolls& plan);
    // Takes a plan of no greater cost in the best one's place, if it is one; the best stays
    // otherwise. std::logic_error if it is a plan that costs more.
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
