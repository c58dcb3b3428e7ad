// The second phase. Over candidate patterns j (the plan's, then the master's columns), each of
// stock s(j) at cost c_j, with x_j the rolls cut to a_j and z_j whether it is cut at all:
//
//     minimise    sum_j z_j
//     subject to  sum_j a_ij x_j >= d_i               for every size i
//                 sum_j c_j x_j <= C                   the best plan's cost
//                 sum_{j: s(j) = s} x_j <= U_s         for every limited stock s
//                 x_j - u_j z_j <= 0                   for every candidate j
//                 x_j >= 0 integer, z_j in {0, 1}
//
// where u_j is the most rolls of a_j any such plan cuts: no more than its most wanted size needs
// (max_i ceil(d_i / a_ij)), than C / c_j, or than U_s(j). The plan itself is a solution, given to
// the integer optimizer as its first, so that what it returns is never worse.
#include "solve/fewer_patterns.hpp"

#include "solve/tuning.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace optimum {

namespace {

struct candidate {
    int stock = 0;
    sparse_pattern pieces;
    long long start = 0; // rolls in the plan given first
};

// Gives the optimizer the plan as its first solution, once, and ends its search past
// second_phase_nodes.
struct first_solution {
    std::vector<double> values; // slot 0 unused, as GLPK numbers columns from 1
    bool given = false;
};

extern "C" void give_first_solution(glp_tree* tree, void* info)
{
    auto* first = static_cast<first_solution*>(info);
    if (glp_ios_reason(tree) == GLP_IHEUR && !first->given) {
        first->given = true;
        glp_ios_heur_sol(tree, first->values.data());
    }
    int total = 0;
    glp_ios_tree_size(tree, nullptr, nullptr, &total);
    if (total > second_phase_nodes) {
        glp_ios_terminate(tree);
    }
}

} // namespace

plan_rolls fewer_patterns(const model& m, const master_problem& pool, const plan_rolls& plan,
                          run_clock& clock)
{
    if (plan.size() <= 1) {
        return plan;
    }
    const long long cost = plan_cost(m, plan);
    std::vector<candidate> candidates;
    std::set<std::pair<int, sparse_pattern>> seen;
    for (const auto& [column, rolls] : plan) {
        candidates.push_back({column.first, column.second, rolls});
        seen.insert(column);
    }
    for (int j = pool.columns() - 1;
         j >= 0 && candidates.size() < plan.size() + second_phase_candidates; --j) {
        std::pair<int, sparse_pattern> column{pool.stock_of(j), pool.column(j)};
        if (seen.insert(column).second) {
            candidates.push_back({column.first, std::move(column.second), 0});
        }
    }

    const problem_ptr lp = make_problem();
    glp_prob* p = lp.get();
    glp_set_obj_dir(p, GLP_MIN);
    const auto n = static_cast<int>(candidates.size());
    const auto sizes = static_cast<int>(m.sizes());
    glp_add_rows(p, sizes + 1);
    for (int i = 1; i <= sizes; ++i) {
        glp_set_row_bnds(p, i, GLP_LO, m.demands[static_cast<std::size_t>(i - 1)], 0.0);
    }
    const int cost_row = sizes + 1;
    glp_set_row_bnds(p, cost_row, GLP_UP, 0.0, static_cast<double>(cost));
    std::vector<int> stock_rows(m.stocks.size(), 0);
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        if (const std::optional<int> count = m.stocks[s].count) {
            stock_rows[s] = glp_add_rows(p, 1);
            glp_set_row_bnds(p, stock_rows[s], GLP_UP, 0.0, *count);
        }
    }
    const int first_link = glp_add_rows(p, n);
    glp_add_cols(p, 2 * n);

    first_solution first;
    first.values.assign((2 * static_cast<std::size_t>(n)) + 1, 0.0);
    for (int j = 0; j < n; ++j) {
        const candidate& c = candidates[static_cast<std::size_t>(j)];
        const stock_roll& st = m.stocks[static_cast<std::size_t>(c.stock)];
        const int x = j + 1;
        const int z = n + j + 1;
        long long most = 0;
        for (const auto& [i, count] : c.pieces) {
            const long long d = m.demands[static_cast<std::size_t>(i)];
            most = std::max(most, (d + count - 1) / count);
        }
        if (st.cost > 0) {
            most = std::min(most, cost / st.cost);
        }
        if (st.count) {
            most = std::min<long long>(most, *st.count);
        }
        most = std::max(most, c.start);
        glp_set_col_kind(p, x, GLP_IV);
        // GLPK takes a double bound only with lb < ub: a candidate no plan of the cost can cut is
        // fixed at 0.
        if (most > 0) {
            glp_set_col_bnds(p, x, GLP_DB, 0.0, static_cast<double>(most));
        } else {
            glp_set_col_bnds(p, x, GLP_FX, 0.0, 0.0);
        }
        glp_set_col_kind(p, z, GLP_BV);
        glp_set_obj_coef(p, z, 1.0);

        // Column x_j: a_ij in the rows of its sizes, c_j in the cost row, 1 in its stock's row
        // and in its link row; slot 0 unused.
        std::vector<int> rows{0};
        std::vector<double> entries{0.0};
        for (const auto& [i, count] : c.pieces) {
            rows.push_back(i + 1);
            entries.push_back(count);
        }
        rows.push_back(cost_row);
        entries.push_back(static_cast<double>(st.cost));
        if (stock_rows[static_cast<std::size_t>(c.stock)] != 0) {
            rows.push_back(stock_rows[static_cast<std::size_t>(c.stock)]);
            entries.push_back(1.0);
        }
        rows.push_back(first_link + j);
        entries.push_back(1.0);
        glp_set_mat_col(p, x, static_cast<int>(rows.size() - 1), rows.data(), entries.data());
        // Column z_j: -u_j in its link row x_j - u_j z_j <= 0.
        const std::array<int, 2> link{0, first_link + j};
        const std::array<double, 2> minus_most{0.0, -static_cast<double>(most)};
        glp_set_mat_col(p, z, 1, link.data(), minus_most.data());
        glp_set_row_bnds(p, first_link + j, GLP_UP, 0.0, 0.0);

        first.values[static_cast<std::size_t>(x)] = static_cast<double>(c.start);
        first.values[static_cast<std::size_t>(z)] = c.start > 0 ? 1.0 : 0.0;
    }

    const double seconds =
        std::min(clock.seconds_left(), second_phase_share * clock.options.time_limit_seconds);
    if (seconds <= 0.0 || clock.must_stop()) {
        return plan;
    }
    glp_iocp parm = quiet_intopt_parm();
    parm.presolve = GLP_ON;
    parm.cb_func = give_first_solution;
    parm.cb_info = &first;
    parm.tm_lim = std::max(1, static_cast<int>(seconds * 1000.0));
    const int code = glp_intopt(p, &parm);
    const int status = glp_mip_status(p);
    if (code != 0 && code != GLP_ETMLIM && code != GLP_ESTOP) {
        throw solver_error{std::string{"patterns problem: glp_intopt returned "} +
                           glpk_return_code_text(code) + " with solution status " +
                           glpk_status_text(status)};
    }
    if (status != GLP_OPT && status != GLP_FEAS) {
        return plan; // nothing in the time
    }
    plan_rolls fewer;
    for (int j = 0; j < n; ++j) {
        const auto rolls = std::llround(glp_mip_col_val(p, j + 1));
        if (rolls > 0) {
            const candidate& c = candidates[static_cast<std::size_t>(j)];
            fewer[{c.stock, c.pieces}] += rolls;
        }
    }
    return fewer.size() < plan.size() ? fewer : plan;
}

} // namespace optimum
