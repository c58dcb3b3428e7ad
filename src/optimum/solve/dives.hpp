// The dives: plans from the master's solutions on residual orders, after the root and before the
// tree.
//
// A dive solves the relaxation of the order left, fixes the rolls its solution takes whole
// (rounded down), and, where every value is below one, fixes a roll of the largest, with it a
// roll of every column the relaxation nearly takes whole; then solves again on what is left. Each
// node's solution, rounded down and completed greedily, offers a plan. The dives are a limited
// discrepancy search: at a node with every value below one, the k-th largest column is tried
// only within a leave of k, and the leave grows from 0 while some node had more columns to try
// than the leave allowed, within a budget of nodes (tuning.hpp). They prove nothing: a dive's
// node has no decision the tree could take up.
#pragma once

#include "solve/column_generation.hpp"
#include "solve/search.hpp"

namespace optimum {

// Dives from the model's order on the master of `generation`, until a plan costs `root_bound`
// (the root's rounded bound, which no plan beats), the budget is spent or the clock says stop.
void dive_for_plans(search_context& c, column_generation& generation, long long root_bound);

} // namespace optimum
