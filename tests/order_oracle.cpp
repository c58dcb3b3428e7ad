/*
 * Finds the fewest rolls, fractional or whole, for a small order by listing its patterns and
 * handing them to GLPK all at once. extend builds the list recursively, one size per level,
 * starting from the full roll width. master_optimum turns each pattern into a column, and
 * relaxation and fewest_rolls differ only in the flag they pass it and in the rounding.
 */
#include "order_oracle.hpp"

#include <glpk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace order_oracle {

namespace {

void extend(const small_order& o, std::size_t i, int room, std::vector<int>& a,
            std::vector<std::vector<int>>& out)
{
    if (i == o.widths.size()) {
        for (const int c : a) {
            if (c != 0) {
                out.push_back(a);
                return;
            }
        }
        return;
    }
    // Counts stop at the demand as well as at the room left, which affects the relaxation: for one
    // piece of width 10 on a roll of 100, a pattern of ten would give 0.1 rolls, while the capped
    // pattern gives 1.
    for (int c = 0; c <= o.demands[i] && c * o.widths[i] <= room; ++c) {
        a[i] = c;
        extend(o, i + 1, room - (c * o.widths[i]), a, out);
    }
    a[i] = 0;
}

// Solves the master over every pattern, as a linear program or with whole rolls.
double master_optimum(const small_order& o, bool whole)
{
    const auto patterns = all_patterns(o);
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, GLP_MIN);
    glp_add_rows(lp, static_cast<int>(o.widths.size()));
    for (std::size_t i = 0; i < o.widths.size(); ++i) {
        glp_set_row_bnds(lp, static_cast<int>(i + 1), GLP_LO, o.demands[i], 0.0);
    }
    std::vector<int> ia{0};
    std::vector<int> ja{0};
    std::vector<double> ar{0.0};
    glp_add_cols(lp, static_cast<int>(patterns.size()));
    for (std::size_t j = 0; j < patterns.size(); ++j) {
        const int col = static_cast<int>(j + 1);
        glp_set_col_bnds(lp, col, GLP_LO, 0.0, 0.0);
        glp_set_obj_coef(lp, col, 1.0);
        if (whole) {
            glp_set_col_kind(lp, col, GLP_IV);
        }
        for (std::size_t i = 0; i < o.widths.size(); ++i) {
            if (patterns[j][i] != 0) {
                ia.push_back(static_cast<int>(i + 1));
                ja.push_back(col);
                ar.push_back(patterns[j][i]);
            }
        }
    }
    glp_load_matrix(lp, static_cast<int>(ia.size() - 1), ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    // glp_intopt, run without its presolver, starts from an optimal basis of the relaxation, so
    // this solve has to come first for whole rolls too.
    EXPECT_EQ(glp_simplex(lp, &parm), 0);
    EXPECT_EQ(glp_get_status(lp), GLP_OPT);
    double z = glp_get_obj_val(lp);
    if (whole) {
        glp_iocp iparm;
        glp_init_iocp(&iparm);
        iparm.msg_lev = GLP_MSG_OFF;
        EXPECT_EQ(glp_intopt(lp, &iparm), 0);
        EXPECT_EQ(glp_mip_status(lp), GLP_OPT);
        z = glp_mip_obj_val(lp);
    }
    glp_delete_prob(lp);
    return z;
}

} // namespace

std::vector<std::vector<int>> all_patterns(const small_order& o)
{
    std::vector<std::vector<int>> out;
    std::vector<int> a(o.widths.size(), 0);
    extend(o, 0, o.roll_width, a, out);
    return out;
}

double relaxation(const small_order& o)
{
    return master_optimum(o, false);
}

int fewest_rolls(const small_order& o)
{
    // The solver returns a double, and a plain cast would turn 6.9999999 into 6.
    return static_cast<int>(std::lround(master_optimum(o, true)));
}

} // namespace order_oracle
