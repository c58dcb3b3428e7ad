// Exact pricing: the integer knapsack of one roll at the master's real row duals.
//
//     maximise    y1 a1 + y2 a2 + y3 a3 + y4 a4
//     subject to  w1 a1 + w2 a2 + w3 a3 + w4 a4 <= W
//                 a1, a2, a3, a4 >= 0 and integer
//
// for the widths w and the roll width W of the instance (instance.hpp). Unlike the program's
// pricing step, the item values are the duals themselves, not their integer parts, and the worth
// handed back is the integer optimum, the best pattern's y . a, not the relaxation's.
#include "textbook/textbook.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace optimum::textbook {

priced_pattern price_exactly(const per_size& y)
{
    const problem_ptr knapsack = make_problem();
    glp_prob* const p = knapsack.get();
    glp_set_prob_name(p, "rouleaux-parfaits");
    glp_set_obj_dir(p, GLP_MAX);

    glp_add_rows(p, 1);
    glp_set_row_name(p, 1, "taille0");
    glp_set_row_bnds(p, 1, GLP_UP, 0.0, roll_width); // sum_i w_i a_i <= W

    // Column i is the count a_i, valued at the dual y_i in full double precision (the program's
    // add_column takes a float cost, enough for its integer prices but not for these).
    // Entry i is w_i a_i in the one row; slot 0 unused.
    std::array<int, sizes.size() + 1> ia{};
    std::array<int, sizes.size() + 1> ja{};
    std::array<double, sizes.size() + 1> ar{};
    glp_add_cols(p, static_cast<int>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int col = static_cast<int>(i + 1);
        glp_set_col_bnds(p, col, GLP_LO, 0.0, 0.0); // a_i >= 0
        glp_set_obj_coef(p, col, y[i]);
        glp_set_col_kind(p, col, GLP_IV);
        ia[i + 1] = 1;
        ja[i + 1] = col;
        ar[i + 1] = sizes[i].width;
    }
    glp_load_matrix(p, static_cast<int>(sizes.size()), ia.data(), ja.data(), ar.data());

    // The integer optimizer starts from the relaxation's optimal basis.
    const glp_smcp simplex_parm = quiet_simplex_parm();
    solve_simplex(p, "pricing", &simplex_parm);
    const glp_iocp intopt_parm = quiet_intopt_parm();
    solve_intopt(p, "pricing", &intopt_parm);

    priced_pattern best;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Integral up to the optimizer's tolerance: rounded, not truncated.
        best.a[i] = static_cast<int>(std::lround(glp_mip_col_val(p, static_cast<int>(i + 1))));
        best.value += y[i] * best.a[i];
    }
    return best;
}

} // namespace optimum::textbook
