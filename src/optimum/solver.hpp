// The solver of an order: column generation with exact prices for the relaxation and its lower
// bound, then a search for a plan of whole rolls that meets the bound.
#pragma once

#include "order.hpp"
#include "pricing.hpp"

#include <csignal>
#include <functional>
#include <vector>

namespace optimum {

// Rolls to cut to one pattern.
struct plan_line {
    int rolls = 0;
    pattern a;
};

// One pass of the root column generation, as --passes prints it.
struct pass_record {
    int k = 0;             // columns of the master at this pass
    double z = 0.0;        // its objective
    std::vector<double> y; // its row duals
    priced_pattern best;   // the best pattern at y; appended unless this is the last pass
    double bound = 0.0;    // d . y / max(1, best.value): a lower bound on the relaxation
};

// Where the time went, for the benchmark.
struct solve_stats {
    double master_seconds = 0.0;  // simplex solves of the master
    double pricing_seconds = 0.0; // knapsacks
    double search_seconds = 0.0;  // the plan search beyond the root, pricing and master included
    long passes = 0;              // column-generation passes, the search's included
};

// What the progress line shows while a run lasts.
struct progress {
    long pass = 0;
    double relaxation = 0.0; // the master's current objective
    long long lower_bound = 0;
    long long best_rolls = 0; // 0 while there is no plan
    double seconds = 0.0;
};

struct solve_options {
    double time_limit_seconds = 60.0;                 // the whole run
    bool record_passes = false;                       // fill solution::passes
    const volatile std::sig_atomic_t* stop = nullptr; // set to non-zero: end the search now
    // Called now and then, if set. (The empty initializer is for g++ 12, which otherwise warns of
    // each member that a designated initializer leaves out.)
    // NOLINTNEXTLINE(readability-redundant-member-init)
    std::function<void(const progress&)> report_progress{};
};

struct solution {
    // The master's optimum over every pattern that fits the roll and cuts no size more often
    // than it is ordered; if the root's column generation was stopped first, the last master's
    // objective, which lies above it.
    double relaxation = 0.0;
    bool relaxation_reached = false; // the root's column generation converged
    long long lower_bound = 0;       // proven: no plan uses fewer rolls
    long long whole_rolls = 0;       // rolls of the best plan found, the sum of plan's rolls
    bool proven_optimal = false;     // whole_rolls == lower_bound
    std::vector<plan_line> plan;     // patterns in use, each fits the roll; covers every demand
    std::vector<pass_record> passes; // with record_passes
    std::vector<double> final_x;     // with record_passes: the last master's x of columns 1..m
    solve_stats stats;
};

// Solves the order. Throws solver_error if a GLPK solve fails.
solution solve(const order& o, const solve_options& options);

} // namespace optimum
