// The costs a plan can have: sums of whole rolls of the stocks, within their counts. A bound on
// the cost of every plan rounds up to the next of them, not merely to the next whole number:
//
//     least  sum_s c_s n_s  subject to  sum_s c_s n_s >= B,  sum_s n_s >= R,
//                                       L_s <= n_s <= U_s  whole,
//
// over the model's stocks s of cost c_s (in the model's units, their common divisor 1) and count
// U_s (none for an unlimited stock). L_s is the rolls of s that the pieces no other stock holds
// need at least: their width over W_s, and for each such size its demand over the pieces a roll
// of s holds, both rounded up. Boards of 2440 at 21.40 and of 3050 at 29.95, at most 6 of them
// and 4 needed for the door stiles no shorter board holds: a bound of 774.65 (3 long boards and
// 32 short ones) rises to 778.90 (6 and 28), as no mix of 4 to 6 long boards costs in between.
// R is a bound on the rolls of every plan, where one is known (set_least_rolls): the textbook
// order needs 453 rolls; with 452 at a cost of 1 and more at 2, its bound of 453 rises to 454.
#pragma once

#include "model/model.hpp"

#include <cstddef>
#include <map>
#include <vector>

namespace optimum {

class plan_costs {
public:
    explicit plan_costs(const model& m);

    // The least cost at or above `bound` that some mix of rolls within the counts reaches; `bound`
    // itself where the mixes are too many to search (see the budget in plan_costs.cpp), where
    // every cost is reached anyway (one distinct cost, of 1), or where no mix reaches it (then
    // no plan can, which the search finds out for itself).
    [[nodiscard]] long long at_least(long long bound) const;

    // Every plan takes at least `rolls` rolls in all (R above).
    void set_least_rolls(long long rolls);

    // The mixes that cost exactly `cost`, as rolls per stock of the model, at most `most` of
    // them, the fewest rolls first; nothing where stocks share a cost (a mix of the two would
    // not be one count per stock), or where the search passes its budget before it has them all
    // (`complete` then false). A plan of that cost takes one of them.
    [[nodiscard]] std::vector<std::vector<long long>> mixes_of(long long cost, std::size_t most,
                                                               bool& complete) const;

private:
    struct stock_cost {
        long long cost = 0;
        long long least = 0;   // L_s
        long long count = -1;  // U_s; -1: unlimited
        std::size_t stock = 0; // the model's stock, where it is the only one of its cost
        bool shared = false;   // several stocks of the model have this cost
    };
    std::vector<stock_cost> stocks_; // by distinct cost, dearest first
    std::size_t stock_count_ = 0;    // the model's stocks
    bool free_stocks_ = false;       // some stock costs nothing: it adds rolls to any mix
    long long least_rolls_ = 0;      // R
    mutable std::map<long long, long long> known_;
};

} // namespace optimum
