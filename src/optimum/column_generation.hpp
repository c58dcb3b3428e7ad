// Column generation with exact prices over an order's master problem.
#pragma once

#include "master.hpp"
#include "order.hpp"
#include "pricing.hpp"
#include "solver.hpp"

#include <chrono>
#include <set>
#include <vector>

namespace optimum {

// A pattern is worth y . a at the duals y, and one roll costs 1, so a pattern worth more than 1
// would lower the master's objective. Passes go on while the best pattern is worth more than
// 1 + improvement_tolerance. The knapsack is exact, but GLPK's simplex takes a basis for optimal
// when no reduced cost is below -1e-7 (its tol_dj), so a column of the master may be worth up to
// 1 + 1e-7: a finer stop could be offered a pattern the master already holds. At the stop
// y / (1 + eps) is feasible for the dual over all the patterns it prices, so z is within
// z eps / (1 + eps) of the relaxation's optimum. The lower bound does not rest on this tolerance
// (see farley_bound).
inline constexpr double improvement_tolerance = 1e-6;

// The Lagrangian (Farley) bound: for any duals y >= 0 whose best pattern is worth v,
// y / max(1, v) is feasible for the dual of the master over every pattern the knapsack allows
// (each fits the roll and cuts no size more often than r asks: a plan trimmed to r uses only
// such patterns), so r . y / max(1, v) is a lower bound on its optimum, and on every plan.
double farley_bound(const std::vector<int>& r, const std::vector<double>& y, double best_value);

// The least whole number at or above a bound computed in doubles. The bound's own rounding is
// far below a relative 1e-9, so what lies within that of an integer from above is taken for it.
long long round_up_bound(double bound);

// The clock and the limits of one solve, and where its time went.
class run_clock {
public:
    explicit run_clock(const solve_options& options);
    [[nodiscard]] double seconds() const;
    // The time limit has passed, or an interrupt asked to stop.
    [[nodiscard]] bool must_stop() const;
    // Shows the progress of the run, if the options ask for it, with the master's objective z.
    void report(double z) const;
    const solve_options& options;
    solve_stats stats;
    long long lower_bound = 0; // the best proven so far
    long long best_rolls = 0;  // the best plan's so far, 0 before there is one

private:
    std::chrono::steady_clock::time_point start_;
};

// What a run of column generation ended with.
struct generation_result {
    double z = 0.0;         // the last master's objective
    double bound = 0.0;     // the best Farley bound of the run, on the demands it was given
    bool converged = false; // no pattern worth more than 1 + improvement_tolerance
};

// The master and the pricing step of one order, with every pattern found so far.
class column_generation {
public:
    // Starts from one pattern per size: as many pieces of it as fit a roll and are ordered.
    column_generation(const order& o, run_clock& clock);

    // Passes on the order's own demands until no pattern improves or the clock says stop,
    // raising clock.lower_bound as the bound climbs. Records each pass in `record` if given.
    generation_result run_root(std::vector<pass_record>* record);

    // Passes on the demands r until no pattern improves, or the clock says stop, or the bound
    // shows that no plan for r uses fewer than `cut_off` rolls, or that more passes cannot raise
    // the rounded-up bound.
    generation_result run(const std::vector<int>& r, long long cut_off);

    master_problem& master() { return master_; }

private:
    // The passes of both: cut_off < 0 for none; at the root (record may be given), the bound
    // raises clock.lower_bound.
    generation_result passes(const std::vector<int>& r, bool root, long long cut_off,
                             std::vector<pass_record>* record);

    std::vector<int> demands_;
    master_problem master_;
    knapsack_pricer pricer_;
    std::set<pattern> known_;
    run_clock& clock_;
};

} // namespace optimum
