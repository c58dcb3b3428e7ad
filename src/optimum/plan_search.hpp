// The search for a plan of whole rolls: the relaxation rounded down and the rest filled, then
// dives that fix patterns and run column generation again on what is left.
#pragma once

#include "column_generation.hpp"
#include "order.hpp"
#include "solver.hpp"

#include <map>
#include <vector>

namespace optimum {

// A plan as rolls per pattern.
using plan_rolls = std::map<pattern, long long>;

// Covers the demands r with new rolls, each filled greedily: sizes by decreasing width, as many
// pieces of each as fit and are still wanted; a roll is repeated while every piece it holds is
// still wanted that many times. Adds the rolls to `plan`; returns how many it added.
long long fill_greedily(const order& o, std::vector<int> r, plan_rolls& plan);

// Subtracts t rolls of pattern a from the demands r, none below 0. Returns whether any fell.
bool cut_from(std::vector<int>& r, const pattern& a, long long t);

class plan_search {
public:
    // Starts from a greedy plan of the whole order. A plan of clock.lower_bound rolls, the bound
    // proven so far, ends the search.
    plan_search(const order& o, column_generation& generation, run_clock& clock);

    // Takes a plan if it uses fewer rolls than the best so far.
    void offer(const plan_rolls& plan, long long rolls);

    // From the root master's solution: rounds it down and fills the rest, then dives with
    // growing leave to depart from the relaxation's choice, until a plan meets the lower bound,
    // the clock says stop, or the dives are spent.
    void run();

    [[nodiscard]] const plan_rolls& best() const { return best_; }
    [[nodiscard]] long long best_rolls() const { return best_rolls_; }

private:
    [[nodiscard]] bool done() const;
    // depth: the dives this one branched from.
    void dive(plan_rolls fixed, long long fixed_rolls, std::vector<int> r, int leave, int depth);

    const order& order_;
    column_generation& generation_;
    run_clock& clock_;
    plan_rolls best_;
    long long best_rolls_ = 0;
    bool leave_binds_ = false; // a node of the last round of dives had more columns to try
};

} // namespace optimum
