// The second phase: among plans that cost no more than the best one, one of fewer distinct
// patterns, each a setting of the knives or the saw.
#pragma once

#include "model/model.hpp"
#include "solve/clock.hpp"
#include "solve/master.hpp"
#include "solve/plan_rolls.hpp"

namespace optimum {

// A plan of no more than `plan`'s cost with as few distinct patterns as GLPK's integer optimizer
// finds within the clock's time, over plan's patterns and the master's columns; `plan` itself if
// it finds none with fewer. Throws solver_error if a GLPK solve fails other than by the clock.
plan_rolls fewer_patterns(const model& m, const master_problem& pool, const plan_rolls& plan,
                          run_clock& clock);

} // namespace optimum
