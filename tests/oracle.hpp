// Answers worked out apart from the program, from the tests' own copy of the instance, so that a
// mistyped number in the program's table cannot hide behind a test that reads the same table.
#pragma once

#include <array>
#include <vector>

namespace oracle {

using pattern = std::array<int, 4>;  // counts of sizes 1 to 4
using prices = std::array<int, 4>;   // y1 to y4
using duals = std::array<double, 4>; // the master's row duals y1 to y4

inline constexpr pattern width{45, 36, 31, 14};
inline constexpr std::array<double, 4> demand{97.0, 610.0, 395.0, 211.0};
inline constexpr int roll_width = 100;

// The counts are non-negative and their pieces fit a roll.
bool fits_roll(const pattern& counts);

// Every non-empty pattern that fits a roll (37 on this instance).
std::vector<pattern> all_patterns();

// y1 a1 + ... + y4 a4.
int value(const prices& y, const pattern& counts);
double value(const duals& y, const pattern& counts);

// The greatest value of a pattern that fits a roll, by trying every one.
int best_pattern_value(const prices& y);
double best_pattern_value(const duals& y);

// w1 a1 + ... + w4 a4, the width of roll a pattern uses.
int width_used(const pattern& counts);

// The knapsack's linear relaxation optimum truncated toward zero: for its single row, the roll
// width times the best ratio of price to width, floor(W max_i y_i / w_i), for prices >= 0.
int relaxation_value(const prices& y);

// The least number of rolls, fractional counts allowed, that covers the demands with the four
// single-piece patterns and the given ones. Solved with GLPK, messages off, from a model built
// here from scratch.
double cover_optimum(const std::vector<pattern>& patterns);

// The same with the rolls cut to the four single-piece patterns fixed at x: equal to
// cover_optimum(patterns) exactly when x is part of an optimal solution.
double cover_optimum_with(const std::vector<pattern>& patterns, const duals& x);

} // namespace oracle
