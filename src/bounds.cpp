// Bounds over every pattern. With P the set of all non-empty patterns a = (a_1, .., a_4) that fit
// a roll, sum_i w_i a_i <= W, the master over all of them is
//
//     z_LP = minimise    sum_{a in P} x_a
//            subject to  sum_{a in P} a_i x_a >= d_i      for sizes i = 1..4
//                        x_a >= 0
//
// and z_IP is the same with x_a integer. Column generation on the exact duals ends at z_LP; the
// run, which prices with truncated duals, can stop above it. No cutting plan uses fewer than z_IP
// whole rolls, and z_IP >= ceil(z_LP).
#include "bounds.hpp"

#include "glpk_support.hpp"
#include "instance.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace {

using pattern = std::array<int, sizes.size()>;

// Every pattern whose pieces fit in `room`, with the counts of sizes before `size` as in `partial`.
void add_patterns(std::size_t size, int room, pattern& partial, std::vector<pattern>& out)
{
    if (size == sizes.size()) {
        if (partial != pattern{}) {
            out.push_back(partial);
        }
        return;
    }
    for (int count = 0; count * sizes[size].width <= room; ++count) {
        partial[size] = count;
        add_patterns(size + 1, room - count * sizes[size].width, partial, out);
    }
    partial[size] = 0;
}

} // namespace

pattern_bounds bounds_over_all_patterns()
{
    std::vector<pattern> patterns;
    pattern partial{};
    add_patterns(0, roll_width, partial, patterns);

    const problem_ptr lp = make_problem();
    glp_set_obj_dir(lp.get(), GLP_MIN);
    glp_add_rows(lp.get(), static_cast<int>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int row = static_cast<int>(i + 1);
        glp_set_row_name(lp.get(), row, sizes[i].row_name);
        glp_set_row_bnds(lp.get(), row, GLP_LO, sizes[i].demand, 0.0); // >= d_i
    }

    // Entry (i, a) is a_i, for the counts that are not 0; slot 0 unused.
    std::vector<int> ia{0};
    std::vector<int> ja{0};
    std::vector<double> ar{0.0};
    glp_add_cols(lp.get(), static_cast<int>(patterns.size()));
    for (std::size_t c = 0; c < patterns.size(); ++c) {
        const int col = static_cast<int>(c + 1);
        glp_set_col_bnds(lp.get(), col, GLP_LO, 0.0, 0.0); // x_a >= 0
        glp_set_obj_coef(lp.get(), col, 1.0);              // one roll per x_a
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (patterns[c][i] != 0) {
                ia.push_back(static_cast<int>(i + 1));
                ja.push_back(col);
                ar.push_back(patterns[c][i]);
            }
        }
    }
    glp_load_matrix(lp.get(), static_cast<int>(ia.size() - 1), ia.data(), ja.data(), ar.data());

    glp_smcp simplex_parm;
    glp_init_smcp(&simplex_parm);
    simplex_parm.msg_lev = GLP_MSG_OFF;
    solve_simplex(lp.get(), "all-patterns", &simplex_parm);
    const double relaxation = glp_get_obj_val(lp.get());

    for (int col = 1; col <= static_cast<int>(patterns.size()); ++col) {
        glp_set_col_kind(lp.get(), col, GLP_IV);
    }
    glp_iocp intopt_parm;
    glp_init_iocp(&intopt_parm);
    intopt_parm.msg_lev = GLP_MSG_OFF;
    solve_intopt(lp.get(), "all-patterns", &intopt_parm);

    return {static_cast<int>(patterns.size()), relaxation, glp_mip_obj_val(lp.get())};
}
