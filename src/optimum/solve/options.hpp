// What a solve is asked for (the time limit, an interrupt, the passes, the progress shown), and
// what it shows while it lasts: the types the command line, the pipeline and the solver share.
#pragma once

#include <csignal>
#include <functional>
#include <optional>

namespace optimum {

// What the progress line shows while a run lasts.
struct progress {
    long pass = 0;
    double relaxation = 0.0;   // the root's: the master's objective until the root converges
    long long lower_bound = 0; // proven so far
    long long best_cost = 0;   // the best plan's, 0 while there is none
    bool has_plan = false;
    long open_nodes = 0;
    double seconds = 0.0;
};

// How the root's column generation runs: the tuned way by default (tuning.hpp), the others for
// the tests and the benchmark that compare them.
struct root_options {
    // The master's exchanges (master.hpp) open for the root's first passes, on orders of at
    // most root_most_exchanged_sizes sizes.
    bool dual_inequalities = true;
    // Patterns a stock adds at a pass, at most: its best and the pricer's runners-up. None: the
    // tuned root_columns_per_pass.
    std::optional<int> columns_per_pass;
    // Both only on orders of at least this many sizes. None: the tuned root_least_sizes.
    std::optional<int> least_sizes;
};

struct solve_options {
    double time_limit_seconds = 60.0; // the whole run
    bool record_passes = false;       // fill solution::passes
    // Plans from the tree's whole solutions alone: no greedy plan, no fullest rolls, no dives
    // and no rounding at the nodes. For tests, which so see the tree find and prove alone.
    bool tree_alone = false;
    // The second phase, which looks for a plan of no greater cost with fewer patterns.
    bool fewer_patterns = true;
    // The mix search, which solves the mixes of rolls of several stocks as orders of their own
    // (off in those solves themselves).
    bool mix_search = true;
    // The cost of each distinct pattern, in the model's cost: with it > 0 the second phase looks
    // for a plan of least material plus setup_cost per pattern, and may take one of more
    // material than the best plan's. 0: the plan of least material, with fewer patterns.
    double setup_cost = 0.0;
    // NOLINTNEXTLINE(readability-redundant-member-init): for g++ 12, as report_progress below
    root_options root{};
    const volatile std::sig_atomic_t* stop = nullptr; // set to non-zero: end the search now
    // Called now and then, if set. (The empty initializer is for g++ 12, which otherwise warns of
    // each member that a designated initializer leaves out.)
    // NOLINTNEXTLINE(readability-redundant-member-init)
    std::function<void(const progress&)> report_progress{};
};

} // namespace optimum
