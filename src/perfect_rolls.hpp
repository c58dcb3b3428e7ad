// perfect_rolls: column generation for a one-dimensional cutting-stock problem.
//
// Rolls of width 100 are cut into pieces of widths 45, 36, 31 and 14 to meet demands of 97, 610,
// 395 and 211 pieces. A master linear program chooses how many rolls to cut to each known pattern;
// an integer knapsack over one roll, priced by the master's duals, proposes the next pattern.
#pragma once

#include <glpk.h>

#include <array>
#include <memory>
#include <stdexcept>

// The pricing result: [0] is the pricing value, [1] to [4] the counts of sizes 1 to 4 in the
// pattern found. It travels by value, so a pass releases its record when the pass ends.
using pricing_result = std::array<int, 5>;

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

// Owns a problem object: deletes it when the owner goes out of scope.
struct problem_deleter {
    void operator()(glp_prob* p) const noexcept { glp_delete_prob(p); }
};
using problem_ptr = std::unique_ptr<glp_prob, problem_deleter>;

// Creates an empty problem object under an owner.
problem_ptr make_problem();

// Releases the library environment when it goes out of scope. glp_free_env invalidates every
// problem object still alive, so a guard must outlive all the problem objects of its scope:
// declare it before them, and C++ destroys it after them.
class glpk_environment {
public:
    glpk_environment() = default;
    glpk_environment(const glpk_environment&) = delete;
    glpk_environment& operator=(const glpk_environment&) = delete;
    ~glpk_environment() { glp_free_env(); }
};

// A solve that did not end with an optimal solution; what() is one line naming the problem, the
// call, its return code and the solution status.
class solver_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Describes a return code of glp_simplex or glp_intopt, e.g. "GLP_EFAIL (solver failed)".
const char* glpk_return_code_text(int code);

// Describes a solution status of glp_get_status or glp_mip_status, e.g. "GLP_OPT (optimal)".
const char* glpk_status_text(int status);

// Solves the linear program held by p with the simplex method and default parameters. Throws
// solver_error, naming problem, unless the call returns 0 and the basic solution is optimal.
void solve_simplex(glp_prob* p, const char* problem);

// Solves the integer program held by p, whose relaxation must be solved already, with default
// parameters. Throws solver_error, naming problem, unless the call returns 0 and the integer
// solution is optimal.
void solve_intopt(glp_prob* p, const char* problem);
