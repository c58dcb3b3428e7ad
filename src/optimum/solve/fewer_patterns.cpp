// The second phase. Over candidate patterns j, each of stock s(j) at cost c_j, with x_j the rolls
// cut to a_j and z_j whether it is cut at all, the patterns problem of demands r, a budget B and
// stock left L_s is
//
//     minimise    sum_j z_j
//     subject to  sum_j a_ij x_j >= r_i               for every size i
//                 sum_j c_j x_j <= B
//                 sum_{j: s(j) = s} x_j <= L_s         for every limited stock s
//                 x_j - u_j z_j <= 0                   for every candidate j
//                 x_j >= 0 integer, z_j in {0, 1}
//
// where u_j is the most rolls of a_j any such plan cuts: no more than its most wanted size needs
// (max_i ceil(r_i / a_ij)), than B / c_j, or than L_s(j). A known plan of the problem is given to
// the integer optimizer as its first solution, so that what it returns is never worse.
//
// Where the shop keeps offcuts, o_j is the offcut a roll of a_j keeps (model::offcut), and the
// offcut problem is the same but for its objective and two rows:
//
//     maximise    sum_j o_j x_j
//     subject to  the rows above, and sum_j z_j <= P  where the patterns are limited to P;
//
// and once the offcut is known, the patterns problem holds it: sum_j o_j x_j >= O.
//
// The phase solves them so:
//   1. the patterns problem for the whole order (r = d, B the best plan's cost, L = U), over the
//      plan's patterns, the master's columns and, where they are few enough to list, every
//      pattern of the order;
//   2. then, as pattern combination does (KOMBI), for two, three or four of the plan's patterns at
//      a time: the rest of the plan kept, r what it leaves uncut, B what the chosen patterns' rolls
//      cost, over the candidates that cut no size the rest covers. A plan of fewer patterns than
//      the chosen ones takes their place, and the moves start again from the new plan;
//   3. where the shop keeps offcuts, the offcut problem for the whole order and then for one, two
//      or three of the plan's patterns at a time, as the moves of 2 do, with the patterns that
//      shorten the candidates (a few pieces fewer, to leave an offcut) among the candidates; and
//      with more offcut found, 1 and 2 again, holding it.
// Each solve is bounded by nodes, the moves by their count: the plan is the same on every
// machine unless the clock runs out first.
//
// Why the offcut comes after the cost and before the patterns: an offcut is material the shop
// puts back on its rack and cuts another order from, worth what its length of stock costs, which
// the plan's cost does not see; a pattern fewer saves a setting of the saw, which without
// --setup-cost has no price. So among plans of the least cost the phase prefers the one that
// keeps the most offcut, and of those the one of fewest patterns. With --setup-cost the settings
// have their price in the cost the phase lowers, material plus settings; the offcut then comes
// after that, sought among plans of no more material and no more patterns, so that neither part
// of the cost rises for it.
#include "solve/fewer_patterns.hpp"

#include "solve/tuning.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace optimum {

namespace {

using column_key = std::pair<int, sparse_pattern>;

struct candidate {
    int stock = 0;
    sparse_pattern pieces;
};

// What one patterns problem is asked: its demands, budget and stock left, and a plan that meets
// them, as rolls per candidate.
struct patterns_problem {
    std::vector<long long> demands;
    long long budget = 0;
    std::vector<long long> stock_left; // per stock; unlimited stocks' entries unused (held)
    std::vector<long long> start;      // per candidate
    // The cost of each distinct pattern, in the model's cost: with it the problem minimises
    // sum_j c_j x_j + setup sum_j z_j, and a plan is better if that is less.
    double setup = 0.0;
    // Whether the rolls are bounded by the budget's slack too, and the candidates that can cut
    // none left out.
    bool tighten = true;
    // Where the shop keeps offcuts: the offcut kept, sum_j o_j x_j, at least this (none where 0);
    // or, with most_offcut, the problem maximises it in place of the patterns, over plans of at
    // most most_patterns patterns (no limit where 0).
    long long offcut_floor = 0;
    bool most_offcut = false;
    std::size_t most_patterns = 0;
    // Solved without GLPK's presolver and checked whole (see solve_patterns): every problem of an
    // order that keeps offcuts but those of the patterns' search it shares with one that keeps
    // none.
    bool checked = false;

    // Whether stock s gives at most stock_left[s] rolls: a limited stock, and in the offcut
    // problem one of cost 0 too (see hold_free_stock).
    [[nodiscard]] bool held(const model& m, std::size_t s) const
    {
        return m.stocks[s].count.has_value() || (most_offcut && m.stocks[s].cost == 0);
    }
};

// The offcut that the plan's rolls keep, in the model's units.
long long offcut_of(const model& m, const plan_rolls& plan)
{
    long long kept = 0;
    for (const auto& [column, rolls] : plan) {
        kept += rolls * m.offcut(column.first, column.second);
    }
    return kept;
}

// What a plan of the problem is worth: its patterns, or with a setup cost its material and its
// settings.
double worth_of(const model& m, const plan_rolls& plan, double setup)
{
    if (setup <= 0.0) {
        return static_cast<double>(plan.size());
    }
    return static_cast<double>(plan_cost(m, plan)) + (setup * static_cast<double>(plan.size()));
}

bool operator<(const patterns_problem& a, const patterns_problem& b);

// Gives the optimizer the plan as its first solution, once, and ends its search past `nodes`.
struct first_solution {
    std::vector<double> values; // slot 0 unused, as GLPK numbers columns from 1
    int nodes = 0;
    bool given = false;
};

extern "C" void give_first_solution(glp_tree* tree, void* info)
{
    auto* first = static_cast<first_solution*>(info);
    if (glp_ios_reason(tree) == GLP_IHEUR && !first->given) {
        first->given = true;
        // With GLPK's presolver on, the tree solves a problem of its own, and glp_ios_heur_sol
        // takes a solution in its columns unchecked. The presolver keeps the columns it does not
        // remove in their order: with none removed, the plan's values are in their columns; with
        // some removed, they are not, and could stand as the best found though they cover
        // nothing. The plan is then not given.
        const int columns = glp_get_num_cols(glp_ios_get_prob(tree));
        if (static_cast<std::size_t>(columns) + 1 == first->values.size()) {
            glp_ios_heur_sol(tree, first->values.data());
        }
    }
    int total = 0;
    glp_ios_tree_size(tree, nullptr, nullptr, &total);
    if (total > first->nodes) {
        glp_ios_terminate(tree);
    }
}

// Appends every pattern of stock s of sizes from `size` on, `room` of its width and `pieces` of
// the piece limit left (-1 for none), none of more pieces of a size than `wanted`, to out; false
// once out holds more than `most`.
bool list_patterns(const model& m, const std::vector<long long>& wanted, int s, std::size_t size,
                   long long room, int pieces, sparse_pattern& a, std::vector<candidate>& out,
                   std::size_t most)
{
    if (size == m.sizes()) {
        if (!a.empty()) {
            out.push_back({s, a});
        }
        return out.size() <= most;
    }
    const long long w = m.widths[size];
    for (int n = 0; n <= wanted[size] && n * w <= room && (pieces < 0 || n <= pieces); ++n) {
        if (n > 0) {
            a.emplace_back(static_cast<int>(size), n);
        }
        const bool more = list_patterns(m, wanted, s, size + 1, room - (n * w),
                                        pieces < 0 ? -1 : pieces - n, a, out, most);
        if (n > 0) {
            a.pop_back();
        }
        if (!more) {
            return false;
        }
    }
    return true;
}

// Every pattern of every stock that cuts no size more often than `wanted` says; nothing if they
// are more than second_phase_listed.
std::optional<std::vector<candidate>> every_pattern(const model& m,
                                                    const std::vector<long long>& wanted)
{
    std::vector<candidate> listed;
    sparse_pattern a;
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        if (!list_patterns(m, wanted, static_cast<int>(s), 0, m.stocks[s].capacity,
                           m.max_pieces > 0 ? m.max_pieces : -1, a, listed, second_phase_listed)) {
            return std::nullopt;
        }
    }
    return listed;
}

// Adds each candidate not yet among `to`.
void add_new(std::vector<candidate>& to, std::set<column_key>& seen, int stock,
             const sparse_pattern& pieces)
{
    if (seen.emplace(stock, pieces).second) {
        to.push_back({stock, pieces});
    }
}

// The most rolls of each candidate that a plan of the problem can cut, u_j: no more than its most
// wanted size needs (max_i ceil(r_i / a_ij)), than B / c_j, or than L_s(j); and no more than the
// budget's slack allows. With rho = c_t / W_t the least cost per unit of width of any stock, a
// roll of a_j costs e_j = c_j - rho sum_i w_i a_ij more than its pieces' width at rho, every plan
// costs at least rho sum_i w_i r_i for its pieces, so sum_j e_j x_j <= B - rho sum_i w_i r_i and
// x_j <= that slack / e_j: a pattern that wastes more than the slack is never cut (in whole
// numbers, times W_t). Never below the start's rolls.
std::vector<long long> most_rolls(const model& m, const std::vector<candidate>& all,
                                  const patterns_problem& asked)
{
    __extension__ using wide = __int128;
    const stock_roll* least = &m.stocks.front();
    for (const stock_roll& s : m.stocks) {
        if (static_cast<wide>(s.cost) * least->capacity <
            static_cast<wide>(least->cost) * s.capacity) {
            least = &s;
        }
    }
    wide pieces = 0;
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        pieces += static_cast<wide>(m.widths[i]) * asked.demands[i];
    }
    const wide slack = (static_cast<wide>(asked.budget) * least->capacity) - (pieces * least->cost);
    std::vector<long long> most(all.size(), 0);
    for (std::size_t k = 0; k < all.size(); ++k) {
        const candidate& c = all[k];
        const stock_roll& st = m.stocks[static_cast<std::size_t>(c.stock)];
        long long u = 0;
        long long used = 0;
        for (const auto& [i, count] : c.pieces) {
            const long long d = asked.demands[static_cast<std::size_t>(i)];
            u = std::max(u, (d + count - 1) / count);
            used += static_cast<long long>(count) * m.widths[static_cast<std::size_t>(i)];
        }
        if (st.cost > 0) {
            u = std::min(u, asked.budget / st.cost);
        }
        if (asked.held(m, static_cast<std::size_t>(c.stock))) {
            u = std::min(u, asked.stock_left[static_cast<std::size_t>(c.stock)]);
        }
        const wide excess = (static_cast<wide>(st.cost) * least->capacity) -
                            (static_cast<wide>(used) * least->cost);
        if (excess > 0 && asked.tighten) {
            u = slack < 0 ? 0 : static_cast<long long>(std::min<wide>(u, slack / excess));
        }
        most[k] = std::max(u, asked.start[k]);
    }
    return most;
}

// Whether `found` is a plan of the problem, counted exactly: the demands cut, the budget and
// the stock left kept, the offcut floor reached and the patterns within their limit.
bool meets(const model& m, const patterns_problem& asked, const plan_rolls& found)
{
    std::vector<long long> cut(m.sizes(), 0);
    std::vector<long long> rolls_of(m.stocks.size(), 0);
    for (const auto& [column, rolls] : found) {
        rolls_of[static_cast<std::size_t>(column.first)] += rolls;
        for (const auto& [i, n] : column.second) {
            cut[static_cast<std::size_t>(i)] += rolls * n;
        }
    }
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (cut[i] < asked.demands[i]) {
            return false;
        }
    }
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        if (asked.held(m, s) && rolls_of[s] > asked.stock_left[s]) {
            return false;
        }
    }
    return plan_cost(m, found) <= asked.budget && offcut_of(m, found) >= asked.offcut_floor &&
           (asked.most_patterns == 0 || found.size() <= asked.most_patterns);
}

// The fewest patterns the optimizer finds within `nodes` for the problem over the candidates (or
// with most_offcut the most offcut), as rolls per candidate; nothing if it finds no plan in the
// time or none better than the start. Throws solver_error if a GLPK solve fails other than by the
// clock.
std::optional<plan_rolls> solve_patterns(const model& m, const std::vector<candidate>& all,
                                         const patterns_problem& asked, int nodes, double seconds)
{
    if (seconds <= 0.0) {
        return std::nullopt;
    }
    // The most rolls of each candidate, and those that can be cut at all, with their start.
    const std::vector<long long> most = most_rolls(m, all, asked);
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (most[k] > 0 || !asked.tighten) {
            kept.push_back(k);
        }
    }
    const problem_ptr lp = make_problem();
    glp_prob* p = lp.get();
    glp_set_obj_dir(p, asked.most_offcut ? GLP_MAX : GLP_MIN);
    const auto n = static_cast<int>(kept.size());
    const auto sizes = static_cast<int>(m.sizes());
    glp_add_rows(p, sizes + 1);
    for (int i = 1; i <= sizes; ++i) {
        const long long r = asked.demands[static_cast<std::size_t>(i - 1)];
        if (r > 0) {
            glp_set_row_bnds(p, i, GLP_LO, static_cast<double>(r), 0.0);
        }
    }
    const int cost_row = sizes + 1;
    glp_set_row_bnds(p, cost_row, GLP_UP, 0.0, static_cast<double>(asked.budget));
    std::vector<int> stock_rows(m.stocks.size(), 0);
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        if (asked.held(m, s)) {
            stock_rows[s] = glp_add_rows(p, 1);
            glp_set_row_bnds(p, stock_rows[s], GLP_UP, 0.0,
                             static_cast<double>(asked.stock_left[s]));
        }
    }
    // The offcut held, and the patterns allowed.
    const int floor_row = asked.offcut_floor > 0 ? glp_add_rows(p, 1) : 0;
    if (floor_row != 0) {
        glp_set_row_bnds(p, floor_row, GLP_LO, static_cast<double>(asked.offcut_floor), 0.0);
    }
    const int patterns_row = asked.most_patterns > 0 ? glp_add_rows(p, 1) : 0;
    if (patterns_row != 0) {
        glp_set_row_bnds(p, patterns_row, GLP_UP, 0.0, static_cast<double>(asked.most_patterns));
    }
    const int first_link = glp_add_rows(p, n);
    glp_add_cols(p, 2 * n);

    first_solution first;
    first.nodes = nodes;
    first.values.assign((2 * static_cast<std::size_t>(n)) + 1, 0.0);
    plan_rolls started;
    for (int j = 0; j < n; ++j) {
        const std::size_t k = kept[static_cast<std::size_t>(j)];
        const candidate& c = all[k];
        const stock_roll& st = m.stocks[static_cast<std::size_t>(c.stock)];
        const long long start = asked.start[k];
        const int x = j + 1;
        const int z = n + j + 1;
        glp_set_col_kind(p, x, GLP_IV);
        // GLPK takes a double bound only with lb < ub: a candidate no plan of the budget can cut
        // is fixed at 0.
        if (most[k] > 0) {
            glp_set_col_bnds(p, x, GLP_DB, 0.0, static_cast<double>(most[k]));
        } else {
            glp_set_col_bnds(p, x, GLP_FX, 0.0, 0.0);
        }
        glp_set_col_kind(p, z, GLP_BV);
        const long long offcut = m.offcut(c.stock, c.pieces);
        if (asked.most_offcut) {
            glp_set_obj_coef(p, x, static_cast<double>(offcut));
        } else if (asked.setup > 0.0) {
            glp_set_obj_coef(p, x, static_cast<double>(st.cost));
            glp_set_obj_coef(p, z, asked.setup);
        } else {
            glp_set_obj_coef(p, z, 1.0);
        }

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
        if (floor_row != 0 && offcut > 0) {
            rows.push_back(floor_row);
            entries.push_back(static_cast<double>(offcut));
        }
        rows.push_back(first_link + j);
        entries.push_back(1.0);
        glp_set_mat_col(p, x, static_cast<int>(rows.size() - 1), rows.data(), entries.data());
        // Column z_j: -u_j in its link row x_j - u_j z_j <= 0, and 1 in the patterns' row.
        const std::array<int, 3> link{0, first_link + j, patterns_row};
        const std::array<double, 3> minus_most{0.0, -static_cast<double>(most[k]), 1.0};
        glp_set_mat_col(p, z, patterns_row != 0 ? 2 : 1, link.data(), minus_most.data());
        glp_set_row_bnds(p, first_link + j, GLP_UP, 0.0, 0.0);

        first.values[static_cast<std::size_t>(x)] = static_cast<double>(start);
        first.values[static_cast<std::size_t>(z)] = start > 0 ? 1.0 : 0.0;
        if (start > 0) {
            started[{c.stock, c.pieces}] = start;
        }
    }

    // GLPK's presolver hands the callback a problem of its own, whose columns need not be these:
    // the first solution is given only where they are (give_first_solution). A checked
    // problem solves the root's relaxation itself, so that it can do without, and checks what the
    // optimizer returns against the problem whole (meets); the patterns' problems of an order that
    // keeps no offcut are solved as they always were.
    const bool checked = asked.checked || asked.most_offcut;
    if (checked) {
        glp_smcp relaxation = quiet_simplex_parm();
        relaxation.tm_lim = std::max(1, static_cast<int>(seconds * 1000.0));
        const int code = glp_simplex(p, &relaxation);
        if (code == GLP_ETMLIM || code == GLP_ESTOP) {
            return std::nullopt;
        }
        if (code != 0) {
            throw solver_error{std::string{"offcut problem: glp_simplex returned "} +
                               glpk_return_code_text(code) + " with solution status " +
                               glpk_status_text(glp_get_status(p))};
        }
        if (glp_get_status(p) != GLP_OPT) {
            return std::nullopt;
        }
    }
    glp_iocp parm = quiet_intopt_parm();
    parm.presolve = checked ? GLP_OFF : GLP_ON;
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
        return std::nullopt; // nothing in the time
    }
    plan_rolls found;
    for (int j = 0; j < n; ++j) {
        const auto rolls = std::llround(glp_mip_col_val(p, j + 1));
        if (rolls > 0) {
            const candidate& c = all[kept[static_cast<std::size_t>(j)]];
            found[{c.stock, c.pieces}] += rolls;
        }
    }
    if (checked && !meets(m, asked, found)) {
        return std::nullopt;
    }
    const long long offcut = offcut_of(m, found);
    if (asked.most_offcut) {
        return offcut > offcut_of(m, started) ? std::optional{found} : std::nullopt;
    }
    // Better than the start by more than the rounding of the setup costs' sums.
    if (worth_of(m, found, asked.setup) >= worth_of(m, started, asked.setup) - 1e-6) {
        return std::nullopt;
    }
    return found;
}

// The problem of the whole order: its demands, the plan's cost and every stock's rolls.
patterns_problem whole_order(const model& m, long long budget)
{
    patterns_problem whole;
    whole.demands.assign(m.demands.begin(), m.demands.end());
    whole.budget = budget;
    whole.stock_left.assign(m.stocks.size(), 0);
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        whole.stock_left[s] = m.stocks[s].count.value_or(0);
    }
    return whole;
}

// The material that `settings` settings fewer pay for, in whole units of the model's cost.
long long extra_material(double setup, std::size_t settings)
{
    return setup > 0.0 ? static_cast<long long>(std::floor(setup * static_cast<double>(settings)))
                       : 0;
}

// The chosen patterns' subsets of `size`, in order, as indices from 0 to used - 1.
void subsets(std::size_t used, std::size_t size, std::size_t from, std::vector<std::size_t>& at,
             std::vector<std::vector<std::size_t>>& out)
{
    if (at.size() == size) {
        out.push_back(at);
        return;
    }
    for (std::size_t k = from; k + (size - at.size()) <= used; ++k) {
        at.push_back(k);
        subsets(used, size, k + 1, at, out);
        at.pop_back();
    }
}

// One move as it was tried: its patterns and rolls, and what the rest of the plan left it. A move
// that found nothing is not tried again unless one of them changed.
using move_key = std::pair<std::vector<std::pair<column_key, long long>>, patterns_problem>;

bool operator<(const patterns_problem& a, const patterns_problem& b)
{
    return std::tie(a.demands, a.budget, a.stock_left, a.offcut_floor, a.most_offcut,
                    a.most_patterns, a.checked) < std::tie(b.demands, b.budget, b.stock_left,
                                                           b.offcut_floor, b.most_offcut,
                                                           b.most_patterns, b.checked);
}

// The move of the plan's patterns `used` at the indices `move`: them and their rolls, and what
// the rest of the plan leaves them of the whole order's problem at `budget` (demands, budget,
// stock). `rest_offcut` is set to the offcut the rest keeps.
move_key move_of(const model& m, const std::vector<std::pair<column_key, long long>>& used,
                 const std::vector<std::size_t>& move, long long budget, long long& rest_offcut)
{
    move_key key;
    patterns_problem& asked = key.second;
    asked = whole_order(m, budget);
    std::vector<bool> in_move(used.size(), false);
    for (const std::size_t k : move) {
        in_move[k] = true;
        key.first.push_back(used[k]);
    }
    rest_offcut = 0;
    for (std::size_t k = 0; k < used.size(); ++k) {
        if (in_move[k]) {
            continue;
        }
        const auto& [column, rolls] = used[k];
        const auto stock = static_cast<std::size_t>(column.first);
        asked.budget -= rolls * m.stocks[stock].cost;
        asked.stock_left[stock] -= rolls;
        for (const auto& [i, count] : column.second) {
            asked.demands[static_cast<std::size_t>(i)] -= rolls * count;
        }
        rest_offcut += rolls * m.offcut(column.first, column.second);
    }
    for (long long& r : asked.demands) {
        r = std::max(r, 0LL);
    }
    return key;
}

// A move's candidates, its own patterns first with their rolls as the start: every pattern of the
// sizes still wanted, if they are few enough to list, else those of `pool` that cut only sizes
// still wanted.
std::vector<candidate> move_candidates(const model& m, const std::vector<candidate>& pool,
                                       const move_key& key, patterns_problem& asked)
{
    const auto wanted_only = [&](const sparse_pattern& pieces) {
        return std::ranges::all_of(pieces, [&](const std::pair<int, int>& piece) {
            return asked.demands[static_cast<std::size_t>(piece.first)] > 0;
        });
    };
    std::vector<candidate> candidates;
    std::set<column_key> seen;
    for (const auto& [column, rolls] : key.first) {
        add_new(candidates, seen, column.first, column.second);
        asked.start.push_back(rolls);
    }
    if (const auto listed = every_pattern(m, asked.demands)) {
        for (const candidate& c : *listed) {
            add_new(candidates, seen, c.stock, c.pieces);
        }
    } else {
        for (const candidate& c : pool) {
            if (wanted_only(c.pieces)) {
                add_new(candidates, seen, c.stock, c.pieces);
            }
        }
    }
    asked.start.resize(candidates.size(), 0);
    return candidates;
}

// Holds the offcut problem to no more rolls of a stock of cost 0 than `part` (the plan, or a
// move's patterns) takes of it: rolls that cost nothing could otherwise be cut only to be kept as
// offcuts, stock the shop has already, cut short.
void hold_free_stock(const model& m, const std::vector<std::pair<column_key, long long>>& part,
                     patterns_problem& asked)
{
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        if (m.stocks[s].cost != 0) {
            continue;
        }
        long long rolls = 0;
        for (const auto& [column, n] : part) {
            rolls += static_cast<std::size_t>(column.first) == s ? n : 0;
        }
        asked.stock_left[s] = m.stocks[s].count ? std::min(asked.stock_left[s], rolls) : rolls;
    }
}

// The plan with the move's patterns replaced by what it found.
void apply_move(plan_rolls& plan, const move_key& key, const plan_rolls& found)
{
    for (const auto& [column, rolls] : key.first) {
        plan.erase(column);
    }
    for (const auto& [column, rolls] : found) {
        plan[column] += rolls;
    }
}

// Pattern combination: replaces two, three or four of the plan's patterns by fewer, the rest
// kept, until no move finds any or the moves run out. Each move's candidates are its own
// patterns and every pattern of the sizes still wanted, if they are few enough to list, else the
// plan's, the master's and every listed pattern of the order that cut only sizes still wanted.
// With an offcut floor > 0, every plan it makes keeps at least that much offcut.
plan_rolls combine_patterns(const model& m, const std::vector<candidate>& pool, plan_rolls plan,
                            long long budget, double setup, long long floor, run_clock& clock,
                            double deadline)
{
    const auto out_of_time = [&] { return clock.must_stop() || clock.seconds() >= deadline; };
    std::set<move_key> tried;
    int moves_left = second_phase_moves;
    bool improved = true;
    while (improved && moves_left > 0 && !out_of_time()) {
        improved = false;
        // The patterns of fewest rolls first: the likeliest to be cut by others.
        std::vector<std::pair<column_key, long long>> used(plan.begin(), plan.end());
        std::ranges::sort(used, [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        for (std::size_t size = 2; size <= second_phase_combined && !improved; ++size) {
            std::vector<std::vector<std::size_t>> moves;
            std::vector<std::size_t> at;
            subsets(used.size(), size, 0, at, moves);
            for (const std::vector<std::size_t>& move : moves) {
                if (moves_left <= 0 || out_of_time()) {
                    return plan;
                }
                long long rest_offcut = 0;
                move_key key = move_of(m, used, move, budget, rest_offcut);
                patterns_problem& asked = key.second;
                // With a setup cost, the material that size - 1 settings fewer would pay for.
                asked.setup = setup;
                asked.budget += extra_material(setup, size - 1);
                asked.offcut_floor = floor > 0 ? std::max(floor - rest_offcut, 0LL) : 0;
                asked.checked = floor > 0;
                if (!tried.insert(key).second) {
                    continue;
                }
                const std::vector<candidate> candidates = move_candidates(m, pool, key, asked);
                --moves_left;
                const std::optional<plan_rolls> found = solve_patterns(
                    m, candidates, asked, second_phase_move_nodes, deadline - clock.seconds());
                if (!found) {
                    continue;
                }
                apply_move(plan, key, *found);
                improved = true;
                break;
            }
        }
    }
    return plan;
}

// Adds to `to` the patterns that keep an offcut where candidate c keeps none: c less the fewest
// pieces of one of its sizes that make room for it, one such pattern a size. The plans of the
// search fill their rolls, and an offcut needs a roll that leaves room.
void add_shortened(const model& m, const candidate& c, std::vector<candidate>& to,
                   std::set<column_key>& seen)
{
    long long left = m.stocks[static_cast<std::size_t>(c.stock)].capacity;
    for (const auto& [i, n] : c.pieces) {
        left -= static_cast<long long>(n) * m.widths[static_cast<std::size_t>(i)];
    }
    const long long room = m.keep_leftover - left;
    if (room <= 0) {
        return;
    }
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
        const auto [i, n] = c.pieces[k];
        const long long w = m.widths[static_cast<std::size_t>(i)];
        const long long fewer = (room + w - 1) / w;
        if (fewer > n || (fewer == n && c.pieces.size() == 1)) {
            continue;
        }
        sparse_pattern shorter = c.pieces;
        if (fewer == n) {
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            shorter[k].second = n - static_cast<int>(fewer);
        }
        add_new(to, seen, c.stock, shorter);
    }
}

// The candidates with their shortened patterns after them.
std::vector<candidate> with_shortened(const model& m, std::vector<candidate> candidates)
{
    std::set<column_key> seen;
    for (const candidate& c : candidates) {
        seen.emplace(c.stock, c.pieces);
    }
    const std::size_t given = candidates.size();
    for (std::size_t k = 0; k < given; ++k) {
        const candidate c = candidates[k];
        add_shortened(m, c, candidates, seen);
    }
    return candidates;
}

// The offcut's moves: replaces one, two or three of the plan's patterns by a part of no greater
// cost that keeps more offcut, the rest kept, until no move finds one or the moves run out; with
// most_patterns > 0, a part of no more patterns than the plan may still take. The patterns of
// most waste first: theirs is the leftover an offcut can gather.
plan_rolls offcut_moves(const model& m, const std::vector<candidate>& pool, plan_rolls plan,
                        long long budget, std::size_t most_patterns, run_clock& clock,
                        double deadline)
{
    const auto out_of_time = [&] { return clock.must_stop() || clock.seconds() >= deadline; };
    const auto waste_of = [&](const std::pair<column_key, long long>& entry) {
        const auto& [column, rolls] = entry;
        long long left = m.stocks[static_cast<std::size_t>(column.first)].capacity;
        for (const auto& [i, n] : column.second) {
            left -= static_cast<long long>(n) * m.widths[static_cast<std::size_t>(i)];
        }
        return rolls * (left - m.offcut(column.first, column.second));
    };
    std::set<move_key> tried;
    int moves_left = offcut_moves_count;
    bool improved = true;
    while (improved && moves_left > 0 && !out_of_time()) {
        improved = false;
        std::vector<std::pair<column_key, long long>> used(plan.begin(), plan.end());
        std::ranges::sort(used, [&](const auto& a, const auto& b) {
            const long long wa = waste_of(a);
            const long long wb = waste_of(b);
            return wa != wb ? wa > wb : a.first < b.first;
        });
        for (std::size_t size = 1; size <= offcut_combined && !improved; ++size) {
            std::vector<std::vector<std::size_t>> moves;
            std::vector<std::size_t> at;
            subsets(used.size(), size, 0, at, moves);
            for (const std::vector<std::size_t>& move : moves) {
                if (moves_left <= 0 || out_of_time()) {
                    return plan;
                }
                long long rest_offcut = 0;
                move_key key = move_of(m, used, move, budget, rest_offcut);
                patterns_problem& asked = key.second;
                asked.most_offcut = true;
                hold_free_stock(m, key.first, asked);
                if (most_patterns > 0) {
                    asked.most_patterns = most_patterns - (plan.size() - size);
                }
                if (!tried.insert(key).second) {
                    continue;
                }
                const std::vector<candidate> candidates =
                    with_shortened(m, move_candidates(m, pool, key, asked));
                asked.start.resize(candidates.size(), 0);
                --moves_left;
                const std::optional<plan_rolls> found = solve_patterns(
                    m, candidates, asked, offcut_move_nodes, deadline - clock.seconds());
                if (!found) {
                    continue;
                }
                apply_move(plan, key, *found);
                improved = true;
                break;
            }
        }
    }
    return plan;
}

// Among plans of no greater cost than `plan`, and with most_patterns > 0 of no more patterns than
// that, one that keeps more offcut: the offcut problem of the whole order over the plan's
// patterns, the master's newest columns and every pattern where they are few enough to list, all
// with their shortened patterns; then the offcut's moves. `plan` itself if it finds none.
plan_rolls more_offcut(const model& m, const master_problem& pool, const plan_rolls& plan,
                       std::size_t most_patterns, run_clock& clock, double deadline)
{
    const long long budget = plan_cost(m, plan);
    std::vector<candidate> candidates;
    std::set<column_key> seen;
    patterns_problem whole = whole_order(m, budget);
    whole.most_offcut = true;
    whole.most_patterns = most_patterns;
    hold_free_stock(m, {plan.begin(), plan.end()}, whole);
    for (const auto& [column, rolls] : plan) {
        add_new(candidates, seen, column.first, column.second);
        whole.start.push_back(rolls);
    }
    for (int j = pool.columns() - 1; j >= 0 && candidates.size() < plan.size() + offcut_candidates;
         --j) {
        add_new(candidates, seen, pool.stock_of(j), pool.column(j));
    }
    if (const auto listed = every_pattern(m, whole.demands)) {
        for (const candidate& c : *listed) {
            add_new(candidates, seen, c.stock, c.pieces);
        }
    }
    candidates = with_shortened(m, std::move(candidates));
    whole.start.resize(candidates.size(), 0);
    plan_rolls kept = solve_patterns(m, candidates, whole, offcut_nodes, deadline - clock.seconds())
                          .value_or(plan);
    kept = offcut_moves(m, candidates, kept, budget, most_patterns, clock, deadline);
    const bool better = is_plan(m, kept) && plan_cost(m, kept) <= budget &&
                        offcut_of(m, kept) > offcut_of(m, plan) &&
                        (most_patterns == 0 || kept.size() <= most_patterns);
    return better ? kept : plan;
}

// The patterns' search, 1 and 2 above, from `plan` until `deadline`: with a setup cost, for the
// plan of least material plus settings; with an offcut floor > 0, holding at least that offcut.
plan_rolls fewest_patterns(const model& m, const master_problem& pool, const plan_rolls& plan,
                           run_clock& clock, double setup_cost, long long floor, double deadline)
{
    const long long cost = plan_cost(m, plan);

    // The whole order, over the plan's patterns and the master's newest columns.
    std::vector<candidate> candidates;
    std::set<column_key> seen;
    patterns_problem whole = whole_order(m, cost + extra_material(setup_cost, plan.size() - 1));
    whole.setup = setup_cost;
    whole.offcut_floor = floor;
    whole.checked = floor > 0;
    whole.tighten = false; // as the phase has always solved it: its plans are in the pages
    for (const auto& [column, rolls] : plan) {
        add_new(candidates, seen, column.first, column.second);
        whole.start.push_back(rolls);
    }
    for (int j = pool.columns() - 1;
         j >= 0 && candidates.size() < plan.size() + second_phase_candidates; --j) {
        add_new(candidates, seen, pool.stock_of(j), pool.column(j));
    }
    whole.start.resize(candidates.size(), 0);
    plan_rolls fewer =
        solve_patterns(m, candidates, whole, second_phase_nodes, deadline - clock.seconds())
            .value_or(plan);

    long long rolls = 0;
    for (const auto& entry : fewer) {
        rolls += entry.second;
    }
    if (fewer.size() <= second_phase_most_combined &&
        2 * rolls >= second_phase_rolls_per_two_patterns * static_cast<long long>(fewer.size())) {
        // The moves' candidates where the sizes still wanted are too many to list: the master's
        // columns, then every pattern of the order if they are few enough.
        for (int j = pool.columns() - 1; j >= 0; --j) {
            add_new(candidates, seen, pool.stock_of(j), pool.column(j));
        }
        const std::optional<std::vector<candidate>> listed = every_pattern(m, whole.demands);
        if (listed) {
            for (const candidate& c : *listed) {
                add_new(candidates, seen, c.stock, c.pieces);
            }
        }
        fewer = combine_patterns(m, candidates, fewer, plan_cost(m, fewer), setup_cost, floor,
                                 clock, deadline);
        const bool all_listed = std::ranges::all_of(
            fewer, [&](const auto& entry) { return seen.contains(entry.first); });
        if (listed && all_listed) {
            // The whole order once more, over every pattern, its rolls bounded by the slack, from
            // the moves' plan: what no move of a part of the plan reaches.
            patterns_problem last = whole_order(m, whole.budget);
            last.setup = setup_cost;
            last.offcut_floor = floor;
            last.checked = floor > 0;
            for (const candidate& c : candidates) {
                const auto at = fewer.find({c.stock, c.pieces});
                last.start.push_back(at == fewer.end() ? 0 : at->second);
            }
            if (auto found = solve_patterns(m, candidates, last, second_phase_listed_nodes,
                                            deadline - clock.seconds())) {
                fewer = std::move(*found);
            }
        }
    }
    if (setup_cost > 0.0) {
        return is_plan(m, fewer) &&
                       worth_of(m, fewer, setup_cost) < worth_of(m, plan, setup_cost) - 1e-6
                   ? fewer
                   : plan;
    }
    return fewer.size() < plan.size() && is_plan(m, fewer) && plan_cost(m, fewer) <= cost &&
                   offcut_of(m, fewer) >= floor
               ? fewer
               : plan;
}

} // namespace

plan_rolls fewer_patterns(const model& m, const master_problem& pool, const plan_rolls& plan,
                          run_clock& clock, double setup_cost)
{
    const auto share = [&] {
        return std::min(clock.seconds_left(),
                        second_phase_share * clock.options.time_limit_seconds);
    };
    plan_rolls chosen = plan;
    if (plan.size() > 1 && share() > 0.0 && !clock.must_stop()) {
        chosen = fewest_patterns(m, pool, plan, clock, setup_cost, 0, clock.seconds() + share());
    }
    if (!m.keeps_offcuts() || share() <= 0.0 || clock.must_stop()) {
        return chosen;
    }
    // The offcut, and the patterns again holding it, in a share of the time of their own: the
    // search for patterns above is the same as where the shop keeps none.
    const double deadline = clock.seconds() + share();
    if (setup_cost > 0.0) {
        return more_offcut(m, pool, chosen, chosen.size(), clock, deadline);
    }
    plan_rolls kept = more_offcut(m, pool, chosen, 0, clock, deadline);
    if (kept == chosen || kept.size() <= 1) {
        return kept;
    }
    return fewest_patterns(m, pool, kept, clock, 0.0, offcut_of(m, kept), deadline);
}

} // namespace optimum
