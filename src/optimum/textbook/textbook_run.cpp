// Column generation priced with the real duals.
//
// The same method as the program's run (perfect_rolls.cpp), with one difference: the pricing
// step sees the master's row duals y_i themselves rather than their integer parts. A pattern a
// with y . a > 1 has a negative reduced cost 1 - y . a and lowers the master's objective, so the
// run appends the best pattern while it is worth more than 1 (up to improvement_tolerance) and
// stops when none is: the master's duals are then feasible for the dual of the master over all
// patterns, and its objective is the relaxation's optimum over all patterns.
#include "textbook/textbook.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace optimum::textbook {

exact_run_result exact_run()
{
    const glp_smcp simplex_parm = quiet_simplex_parm();
    std::vector<pattern> patterns = single_piece_patterns();
    exact_run_result run;
    for (;;) {
        // Built anew at every pass: the companion shows what the method reaches, not how fast the
        // simplex gets there.
        const problem_ptr lp = master_over(patterns);
        solve_simplex(lp.get(), "master", &simplex_parm);

        exact_pass& pass = run.passes.emplace_back();
        pass.k = static_cast<int>(patterns.size());
        pass.z = glp_get_obj_val(lp.get());
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            pass.y[i] = glp_get_row_dual(lp.get(), static_cast<int>(i + 1));
        }
        pass.best = price_exactly(pass.y);

        if (pass.best.value <= 1.0 + improvement_tolerance) {
            for (std::size_t j = 0; j < sizes.size(); ++j) {
                run.x[j] = glp_get_col_prim(lp.get(), static_cast<int>(j + 1));
            }
            return run;
        }
        // Every column of the master is worth at most 1 + 1e-7 at its optimal duals, so a pattern
        // worth more than 1 + improvement_tolerance is new; finding one again would mean the two
        // solvers disagree beyond their tolerances, and appending it would change nothing.
        if (std::ranges::find(patterns, pass.best.a) != patterns.end()) {
            throw std::logic_error{"the pricing step proposed a pattern the master already has"};
        }
        patterns.push_back(pass.best.a);
    }
}

} // namespace optimum::textbook
