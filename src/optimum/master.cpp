#include "master.hpp"

#include <algorithm>
#include <cstddef>

namespace optimum {

master_problem::master_problem(const std::vector<int>& demands) : lp_{make_problem()}
{
    glp_set_obj_dir(lp_.get(), GLP_MIN);
    glp_add_rows(lp_.get(), static_cast<int>(demands.size()));
    for (std::size_t i = 0; i < demands.size(); ++i) {
        // sum_j a_ij x_j >= r_i
        glp_set_row_bnds(lp_.get(), static_cast<int>(i + 1), GLP_LO, demands[i], 0.0);
    }
}

int master_problem::add_column(const pattern& a)
{
    const int col = glp_add_cols(lp_.get(), 1);
    glp_set_col_bnds(lp_.get(), col, GLP_LO, 0.0, 0.0); // x_j >= 0
    glp_set_obj_coef(lp_.get(), col, 1.0);              // one roll

    // Entry n is a_ij in row i, for the counts that are not 0; slot 0 unused.
    std::vector<int> rows{0};
    std::vector<double> counts{0.0};
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != 0) {
            rows.push_back(static_cast<int>(i + 1));
            counts.push_back(a[i]);
        }
    }
    glp_set_mat_col(lp_.get(), col, static_cast<int>(rows.size() - 1), rows.data(), counts.data());
    patterns_.push_back(a);
    return col - 1;
}

void master_problem::set_demands(const std::vector<int>& r)
{
    for (std::size_t i = 0; i < r.size(); ++i) {
        glp_set_row_bnds(lp_.get(), static_cast<int>(i + 1), GLP_LO, r[i], 0.0);
    }
    demands_changed_ = true;
}

void master_problem::solve()
{
    glp_smcp parm = quiet_simplex_parm();
    // New demands leave the basis dual feasible, new columns leave it primal feasible: each
    // method goes on from where the last solve ended.
    parm.meth = demands_changed_ ? GLP_DUALP : GLP_PRIMAL;
    demands_changed_ = false;
    solve_simplex(lp_.get(), "master", &parm);
}

double master_problem::objective() const
{
    return glp_get_obj_val(lp_.get());
}

std::vector<double> master_problem::duals() const
{
    const int m = glp_get_num_rows(lp_.get());
    std::vector<double> y(static_cast<std::size_t>(m));
    for (int i = 1; i <= m; ++i) {
        y[static_cast<std::size_t>(i - 1)] = std::max(0.0, glp_get_row_dual(lp_.get(), i));
    }
    return y;
}

std::vector<double> master_problem::values() const
{
    std::vector<double> x(patterns_.size());
    for (std::size_t j = 0; j < x.size(); ++j) {
        x[j] = glp_get_col_prim(lp_.get(), static_cast<int>(j + 1));
    }
    return x;
}

} // namespace optimum
