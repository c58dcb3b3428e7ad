// perfect_rolls: column generation for a one-dimensional cutting-stock problem.
//
// Stock rolls are cut into pieces of four sizes to meet the demand for each (the instance, in
// instance.hpp). A master linear program chooses how many rolls to cut to each known pattern; an
// integer knapsack over one roll, priced by the master's duals, proposes the next pattern. The
// GLPK plumbing (owners, the environment guard, checked solves) is in glpk_support.hpp.
#pragma once

#include "glpk_support.hpp"
#include "instance.hpp"

#include <array>

// The pricing result: [0] is the pricing value, [1] to [4] the counts of sizes 1 to 4 in the
// pattern found. It travels by value, so a pass releases its record when the pass ends.
using pricing_result = std::array<int, 5>;
static_assert(sizes.size() == 4, "the prices y1 to y4 and the counts a1 to a4 name four sizes");

// Runs the whole column generation on the fixed instance, printing one report block per pass and
// a final line on standard output, between the library's own messages. Returns the final master
// objective truncated toward zero. Throws solver_error if a solve fails; everything it holds,
// the library environment included, is released on every path.
int perfect_rolls();

// Prices one roll: solves the integer knapsack whose item values are the prices y1 to y4 of sizes
// 1 to 4, prints the pattern found as "a1 = ..; a2 = ..; a3 = ..; a4 = ..", and returns it with
// the pricing value, the linear relaxation's optimum truncated toward zero. Throws solver_error if
// either solve fails.
pricing_result column_generator(int y1, int y2, int y3, int y4);

// Appends one column to lp, named "rouleau" and its index (cut to nine characters), with lower
// bound 0, no upper bound and objective coefficient coef. Returns the new column's index.
int add_column(glp_prob* lp, float coef);
