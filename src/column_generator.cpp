// Pricing: the integer knapsack of one roll.
//
// Given the prices y1..y4 of the four sizes (the master's row duals truncated toward zero), find
// the pattern of one roll with the greatest total price:
//
//     maximise    y1 a1 + y2 a2 + y3 a3 + y4 a4
//     subject to  45 a1 + 36 a2 + 31 a3 + 14 a4 <= 100
//                 a1, a2, a3, a4 >= 0 and integer
//
// The pricing value handed back is the optimum of the linear relaxation truncated toward zero,
// floor(100 max_i y_i / w_i) for widths w_i. With prices of 0 and 1 it is also the integer
// optimum, the most priced pieces that fit, which is all the master's duals ever give.
#include "perfect_rolls.hpp"

#include <array>
#include <cstddef>
#include <cstdio>
#include <initializer_list>

pricing_result column_generator(int y1, int y2, int y3, int y4)
{
    const problem_ptr sous_prob = make_problem();
    glp_prob* const p = sous_prob.get();
    glp_set_prob_name(p, "rouleaux-parfaits");
    glp_set_obj_dir(p, GLP_MAX);

    glp_add_rows(p, 1);
    glp_set_row_name(p, 1, "taille0");
    glp_set_row_bnds(p, 1, GLP_UP, 0.0, 100.0); // the roll width

    // Column j is the count a_j of size j, valued at its price. Prices are small integers, exact
    // in single precision.
    for (const int price : {y1, y2, y3, y4}) {
        add_column(p, static_cast<float>(price));
    }
    for (int j = 1; j <= 4; ++j) {
        glp_set_col_kind(p, j, GLP_IV);
    }

    std::array<int, 5> ia{};
    std::array<int, 5> ja{};
    std::array<double, 5> ar{};
    ia[1] = 1, ja[1] = 1, ar[1] = 45.0; // 45 a1
    ia[2] = 1, ja[2] = 2, ar[2] = 36.0; // 36 a2
    ia[3] = 1, ja[3] = 3, ar[3] = 31.0; // 31 a3
    ia[4] = 1, ja[4] = 4, ar[4] = 14.0; // 14 a4
    glp_load_matrix(p, 4, ia.data(), ja.data(), ar.data());

    // The integer optimizer starts from the relaxation's optimal basis.
    solve_simplex(p, "pricing");
    solve_intopt(p, "pricing");

    pricing_result a{};
    // glp_intopt keeps the integer solution apart, so the objective of the basic solution is
    // still the relaxation's.
    a[0] = static_cast<int>(glp_get_obj_val(p));
    for (int j = 1; j <= 4; ++j) {
        a[static_cast<std::size_t>(j)] = static_cast<int>(glp_mip_col_val(p, j));
    }
    std::printf("a1 = %d; a2 = %d; a3 = %d; a4 = %d\n", a[1], a[2], a[3], a[4]);
    return a;
}
