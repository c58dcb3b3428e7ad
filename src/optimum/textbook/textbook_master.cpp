// The master over a set of patterns, and over all of them.
//
// For a set P of patterns a = (a_1, .., a_4), each yielding a_i pieces of size i from one roll,
// and x_a the rolls cut to a:
//
//     z = minimise    sum_{a in P} x_a
//         subject to  sum_{a in P} a_i x_a >= d_i      for sizes i = 1..4, demands d_i
//                     x_a >= 0
//
// The exact run solves it over the patterns found so far. Over every pattern that fits a roll,
// sum_i w_i a_i <= W, its optimum z_LP is the relaxation bound: column generation with the real
// duals ends there. With x_a integer as well its optimum z_IP is the fewest whole rolls, and its
// solution is a cutting plan; z_IP >= ceil(z_LP), since a plan is a solution of the relaxation.
#include "textbook/textbook.hpp"

#include "perfect_rolls.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace optimum::textbook {

std::vector<pattern> single_piece_patterns()
{
    std::vector<pattern> patterns(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        patterns[i][i] = 1;
    }
    return patterns;
}

namespace {

// Appends every pattern whose pieces fit in `room`, with the counts of sizes before `size` as in
// `partial`, in lexicographic order.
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
        add_patterns(size + 1, room - (count * sizes[size].width), partial, out);
    }
    partial[size] = 0;
}

} // namespace

std::vector<pattern> all_patterns()
{
    std::vector<pattern> patterns;
    pattern partial{};
    add_patterns(0, roll_width, partial, patterns);
    return patterns;
}

problem_ptr master_over(const std::vector<pattern>& patterns)
{
    problem_ptr lp = make_problem();
    glp_set_prob_name(lp.get(), "rouleaux-parfaits");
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
    for (const pattern& a : patterns) {
        const int col = add_column(lp.get(), 1.0F); // x_a >= 0, one roll each
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (a[i] != 0) {
                ia.push_back(static_cast<int>(i + 1));
                ja.push_back(col);
                ar.push_back(a[i]);
            }
        }
    }
    glp_load_matrix(lp.get(), static_cast<int>(ia.size() - 1), ia.data(), ja.data(), ar.data());
    return lp;
}

all_patterns_result over_all_patterns()
{
    const std::vector<pattern> patterns = all_patterns();
    const problem_ptr lp = master_over(patterns);
    const int n = static_cast<int>(patterns.size());

    const glp_smcp simplex_parm = quiet_simplex_parm();
    solve_simplex(lp.get(), "all-patterns", &simplex_parm);

    all_patterns_result result;
    result.patterns = n;
    result.relaxation = glp_get_obj_val(lp.get());

    // The integer optimizer starts from the relaxation just solved.
    for (int col = 1; col <= n; ++col) {
        glp_set_col_kind(lp.get(), col, GLP_IV);
    }
    const glp_iocp intopt_parm = quiet_intopt_parm();
    solve_intopt(lp.get(), "all-patterns", &intopt_parm);

    per_size cut{};
    for (int col = 1; col <= n; ++col) {
        // An integer column's value is integral up to the optimizer's tolerance; round, as
        // truncation would turn 105.9999999 into 105.
        const auto rolls = static_cast<int>(std::lround(glp_mip_col_val(lp.get(), col)));
        if (rolls != 0) {
            const pattern& a = patterns[static_cast<std::size_t>(col - 1)];
            result.plan.push_back({rolls, a});
            result.whole_rolls += rolls;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                cut[i] += static_cast<double>(rolls) * a[i];
            }
        }
    }
    // The plan printed is the rounded one, so it is the rounded one that must cover the order.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (cut[i] < sizes[i].demand) {
            throw std::logic_error{"the plan of whole rolls does not cover the demand of size " +
                                   std::to_string(i + 1)};
        }
    }
    return result;
}

} // namespace optimum::textbook
