// The master linear program of an order, kept for a whole solve: one row per size, one column
// per pattern found so far, new columns appended to the solved problem.
#pragma once

#include "glpk_support.hpp"
#include "pricing.hpp"

#include <vector>

namespace optimum {

// Over the patterns a_j found so far, with x_j the rolls cut to a_j and r_i the pieces of size i
// still to cover (the order's demands at first, less what a plan search has fixed):
//
//     z = minimise    sum_j x_j
//         subject to  sum_j a_ij x_j >= r_i      for every size i
//                     x_j >= 0
//
// Its row duals y_i >= 0 price the next pattern. The problem object and its basis are kept: an
// appended column enters non-basic and the primal simplex goes on from the last basis; a change
// of r keeps the basis dual feasible, and the dual simplex goes on from it.
class master_problem {
public:
    // The rows for these demands, and no column yet.
    explicit master_problem(const std::vector<int>& demands);

    // Appends column a (one roll, cost 1); returns its index from 0.
    int add_column(const pattern& a);

    // Sets r, one entry per size.
    void set_demands(const std::vector<int>& r);

    // Solves from the last basis. Throws solver_error ("master") unless the solve ends optimal.
    void solve();

    [[nodiscard]] double objective() const;
    // y_i, clipped at 0: the simplex may leave a dual a hair below it.
    [[nodiscard]] std::vector<double> duals() const;
    [[nodiscard]] std::vector<double> values() const; // x_j, one per column
    [[nodiscard]] int columns() const { return static_cast<int>(patterns_.size()); }
    [[nodiscard]] const pattern& column(int j) const
    {
        return patterns_[static_cast<std::size_t>(j)];
    }

private:
    problem_ptr lp_;
    std::vector<pattern> patterns_;
    bool demands_changed_ = false;
};

} // namespace optimum
