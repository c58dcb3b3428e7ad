// The column-generation run: the master linear program over the known cutting patterns.
//
// Column j of the master is a pattern a_j = (a_1j, a_2j, a_3j, a_4j), the counts of sizes 1 to 4
// that one roll yields, and x_j is the number of rolls cut to it:
//
//     z = minimise    sum_j x_j
//         subject to  sum_j a_ij x_j >= d_i      for sizes i = 1..4, demands d_i
//                     x_j >= 0
//
// It starts from the four single-piece patterns, a_ij = 1 if i = j and 0 otherwise. The row
// duals y_i >= 0 say what one piece of size i is worth; a pattern a with y1 a1 + ... + y4 a4 > 1
// would lower z. The pricing step sees the duals only truncated to integers, and the run goes on
// while the pricing value it returns is greater than 1. Every dual lies in [0, 1], so the prices
// are 0 or 1 and the run ends at the first pass whose duals are all below 1, which can be before
// the optimum over all patterns is reached.
#include "perfect_rolls.hpp"

#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

// Room for the first 1000 entries, four per appended pattern after the four starting ones; the
// list grows beyond that if a run ever needs it.
constexpr std::size_t initial_entry_room = 1001;

} // namespace

int perfect_rolls()
{
    // Declared before the master so that it is destroyed after it.
    const glpk_environment environment;

    const problem_ptr lp = make_problem();
    glp_set_prob_name(lp.get(), "rouleaux-parfaits");
    glp_set_obj_dir(lp.get(), GLP_MIN);
    glp_add_rows(lp.get(), 4);
    for (int i = 1; i <= 4; ++i) {
        const size_class& size = sizes[static_cast<std::size_t>(i - 1)];
        glp_set_row_name(lp.get(), i, size.row_name);
        glp_set_row_bnds(lp.get(), i, GLP_LO, size.demand, 0.0); // sum_j a_ij x_j >= d_i
    }
    for (int j = 1; j <= 4; ++j) {
        add_column(lp.get(), 1.0F);
    }

    // The master's matrix, kept here and reloaded in full at every pass: entry n is
    // (ia[n], ja[n], ar[n]), slot 0 unused as the library counts from 1.
    std::vector<int> ia{0};
    std::vector<int> ja{0};
    std::vector<double> ar{0.0};
    ia.reserve(initial_entry_room);
    ja.reserve(initial_entry_room);
    ar.reserve(initial_entry_room);
    const auto append_entry = [&](int i, int j, double a_ij) {
        ia.push_back(i);
        ja.push_back(j);
        ar.push_back(a_ij);
    };
    for (int i = 1; i <= 4; ++i) {
        append_entry(i, i, 1.0); // a_ii = 1: one piece of size i per roll
    }
    int k = 4;

    int z_cost = 0;
    do {
        const auto nb_coeffs = static_cast<int>(ia.size() - 1);
        glp_load_matrix(lp.get(), nb_coeffs, ia.data(), ja.data(), ar.data());
        std::printf("k=%d\n", k);

        // Each solve starts from the basis the previous one ended with; a new column enters it
        // non-basic.
        solve_simplex(lp.get(), "master");
        const double z = glp_get_obj_val(lp.get());
        const double y1 = glp_get_row_dual(lp.get(), 1);
        const double y2 = glp_get_row_dual(lp.get(), 2);
        const double y3 = glp_get_row_dual(lp.get(), 3);
        const double y4 = glp_get_row_dual(lp.get(), 4);
        std::printf("z = %g; y1 = %g; y2 = %g; y3 = %g; y4 = %g\n", z, y1, y2, y3, y4);

        // Truncation toward zero: a dual of 0.999 prices its size at 0.
        const pricing_result a = column_generator(static_cast<int>(y1), static_cast<int>(y2),
                                                  static_cast<int>(y3), static_cast<int>(y4));
        z_cost = a[0];
        if (z_cost > 1) {
            k = add_column(lp.get(), 1.0F);
            for (int i = 1; i <= 4; ++i) {
                // a_ik, stored even when 0
                append_entry(i, k, static_cast<double>(a[static_cast<std::size_t>(i)]));
            }
        }
    } while (z_cost > 1);

    // No column entered in the last pass, so this is the last solve's objective. Only the four
    // single-piece columns are reported.
    const double z = glp_get_obj_val(lp.get());
    const double x1 = glp_get_col_prim(lp.get(), 1);
    const double x2 = glp_get_col_prim(lp.get(), 2);
    const double x3 = glp_get_col_prim(lp.get(), 3);
    const double x4 = glp_get_col_prim(lp.get(), 4);
    std::printf("z = %g; x1 = %g; x2 = %g; x3 = %g; x4 = %g\n", z, x1, x2, x3, x4);
    return static_cast<int>(z);
}
