/*
 * Gives reference answers about cutting patterns in two ways, by enumeration and by a linear
 * program. all_patterns filters a bounded grid through fits_roll, and best_pattern_value scans
 * that list with the matching value overload, so a change to fits_roll moves both. The cover
 * optimum is solved by GLPK instead, with the first four columns free or fixed. Nothing is kept
 * between calls.
 */
#include "oracle.hpp"

#include <glpk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace oracle {

int width_used(const pattern& counts)
{
    int used = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        used += width[i] * counts[i];
    }
    return used;
}

bool fits_roll(const pattern& counts)
{
    // The sign test matters because a negative count would free width: (-1, 3, 0, 0) measures -45
    // + 108 = 63 and would otherwise pass as fitting.
    return std::ranges::none_of(counts, [](int c) { return c < 0; }) &&
           width_used(counts) <= roll_width;
}

std::vector<pattern> all_patterns()
{
    std::vector<pattern> patterns;
    // Alone on a roll, sizes 1 to 4 fit at most 2, 2, 3 and 7 times, so the loops try 3 * 3 * 4 *
    // 8 = 288 combinations and miss none that fits.
    const auto most = [](std::size_t i) { return roll_width / width[i]; };
    for (int a1 = 0; a1 <= most(0); ++a1) {
        for (int a2 = 0; a2 <= most(1); ++a2) {
            for (int a3 = 0; a3 <= most(2); ++a3) {
                for (int a4 = 0; a4 <= most(3); ++a4) {
                    const pattern p{a1, a2, a3, a4};
                    if (p != pattern{} && fits_roll(p)) {
                        patterns.push_back(p);
                    }
                }
            }
        }
    }
    return patterns;
}

int value(const prices& y, const pattern& counts)
{
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v += y[i] * counts[i];
    }
    return v;
}

double value(const duals& y, const pattern& counts)
{
    double v = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        v += y[i] * counts[i];
    }
    return v;
}

namespace {

template <typename Prices> auto best_value(const Prices& y)
{
    decltype(value(y, pattern{})) best = 0; // the empty pattern
    for (const pattern& p : all_patterns()) {
        best = std::max(best, value(y, p));
    }
    return best;
}

} // namespace

int best_pattern_value(const prices& y)
{
    return best_value(y);
}

double best_pattern_value(const duals& y)
{
    return best_value(y);
}

int relaxation_value(const prices& y)
{
    int best = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Multiplying before the integer division matters: a price of 1 on size 4 gives 100 * 1 /
        // 14 = 7, while 1 / 14 first would give 0.
        best = std::max(best, roll_width * y[i] / width[i]);
    }
    return best;
}

namespace {

double solve_cover(const std::vector<pattern>& patterns, const duals* fixed_x)
{
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, GLP_MIN);
    glp_add_rows(lp, 4);
    for (int i = 1; i <= 4; ++i) {
        glp_set_row_bnds(lp, i, GLP_LO, demand[static_cast<std::size_t>(i - 1)], 0.0);
    }
    // These come first because fixed_x is indexed by column position. They also keep the model
    // with free columns feasible when no patterns are given: the answer is then 97 + 610 + 395 +
    // 211 = 1313.
    std::vector<pattern> columns{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    columns.insert(columns.end(), patterns.begin(), patterns.end());
    // GLPK reads these arrays from index 1, so element 0 is filler and the count passed on is the
    // size minus one.
    std::vector<int> ia{0};
    std::vector<int> ja{0};
    std::vector<double> ar{0.0};
    glp_add_cols(lp, static_cast<int>(columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int j = static_cast<int>(c + 1);
        if (fixed_x != nullptr && c < 4) {
            glp_set_col_bnds(lp, j, GLP_FX, (*fixed_x)[c], (*fixed_x)[c]);
        } else {
            glp_set_col_bnds(lp, j, GLP_LO, 0.0, 0.0);
        }
        glp_set_obj_coef(lp, j, 1.0);
        for (std::size_t i = 0; i < 4; ++i) {
            if (columns[c][i] != 0) {
                ia.push_back(static_cast<int>(i + 1));
                ja.push_back(j);
                ar.push_back(columns[c][i]);
            }
        }
    }
    glp_load_matrix(lp, static_cast<int>(ia.size() - 1), ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    const int rc = glp_simplex(lp, &parm);
    const int status = glp_get_status(lp);
    const double z = glp_get_obj_val(lp);
    // Status and objective are read before this call because the problem is gone after it. The
    // checks below are non-fatal, so z is returned even when one fails.
    glp_delete_prob(lp);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(status, GLP_OPT);
    return z;
}

} // namespace

double cover_optimum(const std::vector<pattern>& patterns)
{
    return solve_cover(patterns, nullptr);
}

double cover_optimum_with(const std::vector<pattern>& patterns, const duals& x)
{
    return solve_cover(patterns, &x);
}

} // namespace oracle
