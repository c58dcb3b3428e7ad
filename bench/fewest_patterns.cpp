// Over every pattern a_j of the roll, with x_j the rolls cut to it and z_j whether it is cut:
//
//     minimise    sum_j z_j
//     subject to  sum_j a_ij x_j >= d_i        for every size i
//                 sum_j x_j <= R               the rolls allowed
//                 x_j - R z_j <= 0             for every pattern j
//                 x_j >= 0 integer, z_j in {0, 1}
#include "fewest_patterns.hpp"

#include "glpk_support.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace bench {

namespace {

constexpr std::size_t most_patterns = 5000;
constexpr int time_limit_ms = 10'000;

// Appends every non-empty pattern of sizes from `size` on, `room` of the roll left, to out;
// false once there are more than most_patterns.
bool list_patterns(const optimum::order& o, std::size_t size, int room, std::vector<int>& a,
                   std::vector<std::vector<int>>& out)
{
    if (size == o.sizes.size()) {
        for (const int n : a) {
            if (n > 0) {
                out.push_back(a);
                return out.size() <= most_patterns;
            }
        }
        return true;
    }
    const optimum::order_size& s = o.sizes[size];
    for (int n = 0; n <= s.demand && n * s.width <= room; ++n) {
        a[size] = n;
        if (!list_patterns(o, size + 1, room - (n * static_cast<int>(s.width)), a, out)) {
            return false;
        }
    }
    a[size] = 0;
    return true;
}

} // namespace

int fewest_patterns(const optimum::order& o, long long rolls)
{
    std::vector<std::vector<int>> patterns;
    std::vector<int> a(o.sizes.size(), 0);
    if (!list_patterns(o, 0, static_cast<int>(o.stocks.front().width), a, patterns)) {
        return -1;
    }
    const problem_ptr lp = make_problem();
    glp_prob* p = lp.get();
    glp_set_obj_dir(p, GLP_MIN);
    const auto m = static_cast<int>(o.sizes.size());
    const auto n = static_cast<int>(patterns.size());
    glp_add_rows(p, m + 1 + n);
    for (int i = 1; i <= m; ++i) {
        glp_set_row_bnds(p, i, GLP_LO, o.sizes[static_cast<std::size_t>(i - 1)].demand, 0.0);
    }
    const int rolls_row = m + 1;
    glp_set_row_bnds(p, rolls_row, GLP_UP, 0.0, static_cast<double>(rolls));
    glp_add_cols(p, 2 * n);
    for (int j = 1; j <= n; ++j) {
        const std::vector<int>& pattern = patterns[static_cast<std::size_t>(j - 1)];
        // Column x_j: a_ij in the sizes' rows, 1 in the rolls' row and in its link row.
        std::vector<int> rows{0};
        std::vector<double> entries{0.0};
        for (int i = 1; i <= m; ++i) {
            if (pattern[static_cast<std::size_t>(i - 1)] > 0) {
                rows.push_back(i);
                entries.push_back(pattern[static_cast<std::size_t>(i - 1)]);
            }
        }
        rows.push_back(rolls_row);
        entries.push_back(1.0);
        rows.push_back(rolls_row + j);
        entries.push_back(1.0);
        glp_set_mat_col(p, j, static_cast<int>(rows.size() - 1), rows.data(), entries.data());
        glp_set_col_kind(p, j, GLP_IV);
        glp_set_col_bnds(p, j, GLP_LO, 0.0, 0.0);
        // Column z_j: -R in its link row x_j - R z_j <= 0.
        const std::array<int, 2> link{0, rolls_row + j};
        const std::array<double, 2> minus_rolls{0.0, -static_cast<double>(rolls)};
        glp_set_mat_col(p, n + j, 1, link.data(), minus_rolls.data());
        glp_set_col_kind(p, n + j, GLP_BV);
        glp_set_obj_coef(p, n + j, 1.0);
        glp_set_row_bnds(p, rolls_row + j, GLP_UP, 0.0, 0.0);
    }
    glp_iocp parm = quiet_intopt_parm();
    parm.presolve = GLP_ON;
    parm.tm_lim = time_limit_ms;
    if (glp_intopt(p, &parm) != 0 || glp_mip_status(p) != GLP_OPT) {
        return -1;
    }
    return static_cast<int>(std::lround(glp_mip_obj_val(p)));
}

} // namespace bench
