// perfect_rolls_optimum: the rest of the story that perfect_rolls leaves untold.
//
// perfect_rolls prices with the master's duals truncated to integers and stops above the optimum.
// This companion runs the same column generation with the real duals, which reaches the
// relaxation's optimum over all patterns, and then solves the master over every pattern twice:
// with fractional counts (the relaxation bound) and with whole rolls (a cutting plan). It shares
// the instance table and the GLPK plumbing with the program, and nothing of it is linked into the
// program.
#pragma once

#include "glpk_support.hpp"
#include "instance.hpp"

#include <array>
#include <cstdio>
#include <vector>

namespace optimum::textbook {

// Counts of sizes 1 to 4 that one roll yields.
using pattern = std::array<int, sizes.size()>;

// One value per size: the master's row duals y1 to y4, or the x values of its first four columns.
using per_size = std::array<double, sizes.size()>;

// A pattern is worth y1 a1 + ... + y4 a4 at the duals y, and one roll costs 1, so a pattern worth
// more than 1 would lower the master's objective. The run appends the best pattern only while it
// is worth more than 1 + improvement_tolerance. Both solvers see a pattern's worth only to about
// 1e-7: GLPK's simplex takes a basis for optimal when no reduced cost is below -1e-7 (tol_dj),
// and its integer optimizer may end up to a relative 1e-7 below the best knapsack (tol_obj). A
// stop test finer than that could be offered a pattern the master already holds; ten times
// that stays clear of both. At the stop no pattern is worth more than 1 + eps (eps the
// tolerance, up to the knapsack's own 1e-7), so y / (1 + eps) is feasible for the dual of the
// master over all patterns, and the last z is within z eps / (1 + eps) of the relaxation's
// optimum: less than 4.6e-4 rolls on this instance.
inline constexpr double improvement_tolerance = 1e-6;

// The single-piece patterns the master starts from: pattern i holds one piece of size i.
std::vector<pattern> single_piece_patterns();

// Every non-empty pattern whose pieces fit a roll (37 on this instance), in lexicographic order of
// the counts a1 to a4.
std::vector<pattern> all_patterns();

// The master linear program over the given patterns: one row per size, demand as lower bound,
// and column j (from 1) for patterns[j - 1] at cost 1, named as the program names its columns.
// Its columns are continuous; the caller may make them integer.
problem_ptr master_over(const std::vector<pattern>& patterns);

// The best pattern of one roll at the real duals y, and its worth y . a.
struct priced_pattern {
    pattern a{};
    double value = 0.0;
};

// Solves the integer knapsack of one roll with the duals y as item values, with GLPK's simplex
// and then its integer optimizer, messages off. Throws solver_error ("pricing") if a solve fails.
priced_pattern price_exactly(const per_size& y);

// One pass of the exact run: the master over patterns 1 to k, its objective and row duals, and
// the best pattern at those duals (appended as column k + 1 unless the run ends there).
struct exact_pass {
    int k = 0;
    double z = 0.0;
    per_size y{};
    priced_pattern best;
};

struct exact_run_result {
    std::vector<exact_pass> passes;
    per_size x{}; // the last master's values of the four single-piece columns
};

// Column generation from the single-piece patterns, priced with the real duals: appends the best
// pattern while it is worth more than 1 + improvement_tolerance. The last pass's z is the final
// objective. Messages off. Throws solver_error ("master" or "pricing") if a solve fails, and
// std::logic_error ("the pricing step proposed a pattern the master already has") if the two
// solvers disagree on a pattern's worth by more than the tolerance.
exact_run_result exact_run();

// Rolls to cut to one pattern.
struct plan_line {
    int rolls = 0;
    pattern a{};
};

struct all_patterns_result {
    int patterns = 0;            // how many patterns fit a roll
    double relaxation = 0.0;     // the master's optimum over all of them, fractional counts
    int whole_rolls = 0;         // the fewest whole rolls that cover the demands: the plan's
    std::vector<plan_line> plan; // a plan of whole_rolls rolls: the patterns it uses
};

// Solves the master over all patterns as a linear program, then with whole numbers of rolls, and
// reads the plan of the second, its counts rounded to whole rolls. Messages off. Throws
// solver_error ("all-patterns") if a solve fails, and std::logic_error if the rounded plan does
// not cover every demand.
all_patterns_result over_all_patterns();

// The run with exact prices in the program's formats, the bounds over all its patterns and its
// plan of whole rolls.
void print_textbook(std::FILE* out, const exact_run_result& run, const all_patterns_result& all);

} // namespace optimum::textbook
