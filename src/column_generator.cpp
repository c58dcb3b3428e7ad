// Pricing: the integer knapsack of one roll.
//
// Given the prices y1..y4 of the four sizes (the master's row duals truncated toward zero), find
// the pattern of one roll with the greatest total price:
//
//     maximise    y1 a1 + y2 a2 + y3 a3 + y4 a4
//     subject to  w1 a1 + w2 a2 + w3 a3 + w4 a4 <= W
//                 a1, a2, a3, a4 >= 0 and integer
//
// for the widths w = (45, 36, 31, 14) and the roll width W = 100 of the instance (instance.hpp).
//
// The pricing value handed back is the optimum of the linear relaxation truncated toward zero,
// floor(W max_i y_i / w_i). With prices of 0 and 1 it is also the integer optimum, the most
// priced pieces that fit, which is all the master's duals ever give.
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
    glp_set_row_bnds(p, 1, GLP_UP, 0.0, roll_width); // sum_j w_j a_j <= W

    // Column j is the count a_j of size j, valued at its price. Prices are small integers, exact
    // in single precision.
    for (const int price : {y1, y2, y3, y4}) {
        add_column(p, static_cast<float>(price));
    }
    for (int j = 1; j <= 4; ++j) {
        glp_set_col_kind(p, j, GLP_IV);
    }

    // Entry j is w_j a_j in the one row; slot 0 unused as the library counts from 1.
    std::array<int, 5> ia{};
    std::array<int, 5> ja{};
    std::array<double, 5> ar{};
    for (std::size_t j = 1; j <= 4; ++j) {
        ia[j] = 1;
        ja[j] = static_cast<int>(j);
        ar[j] = sizes[j - 1].width;
    }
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
