// What the plan searches share, and the one shape they have: each is a function of the search
// context, of what it works with (the pricer, or the column generation and its master), and of
// its goal, and each offers the plans it finds to the best plan so far.
//
// The searches (each its own file): the greedy plan and fullest rolls (plans.*), repacking
// (repacking.*), exact packings (exact_packing.*), the dives (dives.*), the tree (tree.*), the
// second phase (fewer_patterns.*).
// solver.cpp runs them in the order tuning.hpp gives.
//
// The master is one, kept in the column generation, and it belongs to one search at a time:
//   - the root's column generation builds it from the model's first columns;
//   - fullest rolls, repacking and exact packings never touch it (the first use the pricer's
//     work space, the others none);
//   - the dives own it next: each of their nodes sets its demand and stock rows to a residual
//     order, with no column bounded, and adds the columns it prices;
//   - the tree then: each node sets the rows back to the model's and its decisions' bounds on
//     columns, and adds the columns it prices;
//   - the second phase, last, reads its columns and changes nothing.
// Each run of column generation sets every row and bound it needs from its node_problem, so no
// search leaves the master in a state the next must undo; the columns are shared, and only grow.
#pragma once

#include "model/model.hpp"
#include "solve/clock.hpp"
#include "solve/plan_rolls.hpp"

namespace optimum {

struct search_context {
    const model& m;
    run_clock& clock;
    incumbent& best;

    // Shows the best plan on the progress line, the rest of it as it was.
    void show_best() const
    {
        clock.shown.has_plan = best.found();
        clock.shown.best_cost = best.cost();
        clock.report();
    }
    // Shows the best plan, a proven bound and the open nodes of the tree.
    void show(long long lower_bound, long open_nodes) const
    {
        clock.shown.lower_bound = lower_bound;
        clock.shown.open_nodes = open_nodes;
        show_best();
    }
};

} // namespace optimum
