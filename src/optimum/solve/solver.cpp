// The solve of a model: its phases in the order tuning.hpp gives (the greedy plan, plans before
// the root, the root's column generation and its bound, more plans, the dives, the tree, the
// second phase), the master handed from one to the next as search.hpp says, and the plan checked.
#include "solve/solver.hpp"

#include "solve/column_generation.hpp"
#include "solve/dives.hpp"
#include "solve/exact_packing.hpp"
#include "solve/fewer_patterns.hpp"
#include "solve/mixes.hpp"
#include "solve/plans.hpp"
#include "solve/search.hpp"
#include "solve/shortfall.hpp"
#include "solve/tree.hpp"
#include "solve/tuning.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace optimum {

namespace {

// No plan costs less than the width of all the pieces at the least cost per unit of width of any
// stock: sum_i w_i d_i min_s c_s / W_s, rounded up. It holds before any solve, so a run stopped at
// once still has a bound. In whole numbers: 10^9 pieces of 10^6 at a cost of 10^6 need 128 bits.
__extension__ using wide = __int128;

long long width_bound(const model& m)
{
    const wide width = m.total_width();
    long long bound = 0;
    bool first = true;
    for (const stock_roll& s : m.stocks) {
        const wide cost = width * s.cost;
        const auto rounded = static_cast<long long>((cost + s.capacity - 1) / s.capacity);
        bound = first ? rounded : std::min(bound, rounded);
        first = false;
    }
    return bound;
}

// Before the root a plan is repacked only if it costs at most 2% of the width bound, and a roll
// of the dearest stock, above it: an order whose fullest rolls come no nearer has a relaxation
// above the width bound, which no repacking can meet.
long long near_width_bound(long long bound, const model& m)
{
    long long dearest = 0;
    for (const stock_roll& s : m.stocks) {
        dearest = std::max(dearest, s.cost);
    }
    return (bound / near_width_bound_share) + dearest;
}

// The same unrounded, in doubles, to within their rounding: a lower bound on the relaxation.
double width_bound_value(const model& m)
{
    const auto width = static_cast<double>(m.total_width());
    double bound = 0.0;
    bool first = true;
    for (const stock_roll& s : m.stocks) {
        const double cost = width * static_cast<double>(s.cost) / s.capacity;
        bound = first ? cost : std::min(bound, cost);
        first = false;
    }
    return bound;
}

// The rolls every plan needs, where stocks of different costs, some of them limited, make a bound
// on the cost alone weak (the cheap rolls run out, and the bound does not see it): the rounded
// bound of the same order's relaxation with every roll at a cost of 1. 0 where it would not
// help.
long long least_rolls(const model& m, run_clock& clock)
{
    const bool limited =
        std::ranges::any_of(m.stocks, [](const stock_roll& s) { return s.count.has_value(); });
    const bool one_cost = std::ranges::all_of(
        m.stocks, [&](const stock_roll& s) { return s.cost == m.stocks.front().cost; });
    // A stock at no cost gives any plan the rolls it needs: plan_costs takes no count of rolls.
    const bool free_stock =
        std::ranges::any_of(m.stocks, [](const stock_roll& s) { return s.cost <= 0; });
    if (m.stocks.size() < 2 || !limited || one_cost || free_stock) {
        return 0;
    }
    model rolls = m;
    for (stock_roll& s : rolls.stocks) {
        s.cost = 1;
    }
    rolls.cost_unit = 1;
    column_generation generation{rolls, clock};
    return generation.run({m.demands, m.stock_counts(), {}, 0, {}}, -1).rounded;
}

// Whether the width of all the pieces at the least cost per unit of width is exactly `cost`: then
// no plan and no solution of the relaxation costs less than a plan of that cost, so the plan's
// cost is the relaxation's optimum too.
bool width_bound_is(const model& m, long long cost)
{
    const wide width = m.total_width();
    // c_s / W_s least where c_s W_t < c_t W_s for every other t.
    const stock_roll* least = &m.stocks.front();
    for (const stock_roll& s : m.stocks) {
        if (static_cast<wide>(s.cost) * least->capacity <
            static_cast<wide>(least->cost) * s.capacity) {
            least = &s;
        }
    }
    return width * least->cost == static_cast<wide>(cost) * least->capacity;
}

// The plan as lines, most rolls first (then by stock and pattern, which are unique); and a check
// that it is one: every pattern fits its stock, no stock gives more rolls than it has, and the
// plan cuts every demand.
std::vector<plan_line> plan_lines(const model& m, const plan_rolls& plan)
{
    std::vector<plan_line> lines;
    std::vector<long long> cut(m.sizes(), 0);
    std::vector<long long> used_rolls(m.stocks.size(), 0);
    for (const auto& [column, rolls] : plan) {
        const auto& [s, pieces_of] = column;
        const stock_roll& st = m.stocks[static_cast<std::size_t>(s)];
        long long used = 0;
        long long pieces = 0;
        for (const auto& [i, n] : pieces_of) {
            used += static_cast<long long>(n) * m.widths[static_cast<std::size_t>(i)];
            pieces += n;
            cut[static_cast<std::size_t>(i)] += rolls * n;
        }
        if (rolls <= 0) {
            throw std::logic_error{"the plan holds a line of no rolls"};
        }
        if (pieces == 0) {
            throw std::logic_error{"the plan holds a pattern of no pieces"};
        }
        if (used > st.capacity || (m.max_pieces > 0 && pieces > m.max_pieces)) {
            throw std::logic_error{"the plan holds a pattern that does not fit its stock"};
        }
        used_rolls[static_cast<std::size_t>(s)] += rolls;
        lines.push_back({s, static_cast<int>(rolls), pieces_of});
    }
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        const std::optional<int> count = m.stocks[s].count;
        if (count && used_rolls[s] > *count) {
            throw std::logic_error{"the plan takes more rolls of a stock than there are"};
        }
    }
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (cut[i] < m.demands[i]) {
            throw std::logic_error{"the plan does not cover the demand of size " +
                                   std::to_string(i + 1)};
        }
    }
    std::ranges::sort(lines, [](const plan_line& a, const plan_line& b) {
        if (a.rolls != b.rolls) {
            return a.rolls > b.rolls;
        }
        return a.stock != b.stock ? a.stock < b.stock : a.a > b.a;
    });
    return lines;
}

// The report of a run that ended so: the second phase on its plan, and the plan checked.
solution finish(const model& m, column_generation& generation, run_clock& clock, incumbent& best,
                ending end, long long lower_bound, solution result)
{
    result.end = end;
    // With a setup cost, the plan of least material plus settings, which may cost more material
    // than the best plan: it is kept beside it, and lower_bound stays the material's. Where the
    // shop keeps offcuts, the phase keeps as many as it finds at no greater cost (the reasons for
    // that order are in fewer_patterns.cpp).
    plan_rolls with_settings;
    if (best.found()) {
        clock.stats.patterns_before = static_cast<long>(best.plan().size());
        if (clock.options.fewer_patterns && !clock.options.tree_alone) {
            if (clock.options.setup_cost > 0.0) {
                with_settings = fewer_patterns(m, generation.master(), best.plan(), clock,
                                               clock.options.setup_cost);
            } else {
                best.replace(fewer_patterns(m, generation.master(), best.plan(), clock));
            }
        }
    }
    const plan_rolls& chosen = with_settings.empty() ? best.plan() : with_settings;

    result.lower_bound = lower_bound;
    result.has_plan = best.found();
    if (best.found()) {
        result.plan = plan_lines(m, chosen);
        result.cost = plan_cost(m, chosen);
        for (const plan_line& line : result.plan) {
            result.whole_rolls += line.rolls;
        }
        if (result.cost < result.lower_bound) {
            throw std::logic_error{"the plan costs less than the bound that was proven"};
        }
        // With a setup cost the total of material and settings is not proven least: only the
        // material's bound is.
        result.proven_optimal =
            result.cost == result.lower_bound && clock.options.setup_cost <= 0.0;
        if (!result.relaxation_reached &&
            (!result.relaxation_known || result.relaxation > static_cast<double>(result.cost))) {
            // The plan is a solution of the relaxation: it bounds it from above.
            result.relaxation = static_cast<double>(result.cost);
            result.relaxation_known = true;
        }
    } else if (result.end == ending::infeasible) {
        result.uncovered_size = generation.first_uncovered();
    }
    result.stats = clock.stats;
    return result;
}

} // namespace

solution solve_covering(const model& m, const solve_options& options)
{
    run_clock clock{options};
    column_generation generation{m, clock};
    incumbent best{m};
    search_context context{m, clock, best};

    const std::vector<int> counts = m.stock_counts();
    if (!options.tree_alone) {
        plan_rolls greedy;
        if (fill_greedily(m, m.demands, counts, greedy)) {
            best.offer(greedy);
        }
    }
    generation.costs().set_least_rolls(least_rolls(m, clock));
    const long long by_width = generation.costs().at_least(width_bound(m));
    clock.shown.lower_bound = by_width;
    clock.shown.has_plan = best.found();
    clock.shown.best_cost = best.cost();

    solution result;
    result.relaxation_at_least = width_bound_value(m);
    // Before the root, unless its passes are to be shown: plans that meet the width bound, which
    // perfect packings have, and whose root takes the longest; on orders neither too small for
    // them to pay nor too large.
    const double work = static_cast<double>(m.sizes()) * static_cast<double>(best.cost());
    const bool before_root = !options.tree_alone && !options.record_passes && best.found() &&
                             work >= least_work_before_root && work <= most_work_before_root;
    const bool full_rolls_only = width_bound_is(m, by_width);
    fullest_roll_run attempts;
    if (before_root) {
        attempts = fullest_roll_plans(context, generation.pricer(), by_width,
                                      {0, full_rolls_only ? 1 : attempts_before_root},
                                      near_width_bound(by_width, m), moves_per_roll);
    }
    // Where only full rolls meet the bound and that plan is not of them: the exact packing's first
    // restart, then the complete search over every pattern that fills a roll, within a few nodes.
    // It may find a plan of full rolls or prove there is none: every plan then costs more than
    // the bound, which the relaxation, at the bound too, cannot show. On the kin of the hardest
    // perfect packings one roll above their bound it proves that in 1 to 20 nodes, where the
    // plans below would spend seconds looking. Then the rest of the plans before the root, the
    // exact packing to its budget, and the complete search to its budget where it proved nothing.
    long long floor = by_width;
    const bool full_searched = !options.tree_alone && !options.record_passes && full_rolls_only &&
                               m.stocks.front().cost > 0;
    const auto search_full_rolls = [&](long nodes) {
        if (best.found() && best.cost() <= by_width) {
            return false;
        }
        const double until = clock.seconds() + (exact_packing_time_share * clock.seconds_left());
        const full_roll_plans full = full_roll_plan(m, nodes, until, clock);
        if (full.plan) {
            best.offer(*full.plan);
            context.show_best();
        } else if (full.none) {
            floor = generation.costs().at_least(by_width + 1);
            clock.shown.lower_bound = floor;
        }
        return full.plan || full.none;
    };
    // A plan of full rolls of at most three pieces each, as the hardest perfect packings cut.
    const auto search_exact = [&](long nodes) {
        if (!before_root || !full_rolls_only || best.cost() <= by_width || floor > by_width) {
            return;
        }
        const double until = clock.seconds() + (exact_packing_time_share * clock.seconds_left());
        if (const std::optional<plan_rolls> exact = exact_packing(m, nodes, until, 0, clock)) {
            best.offer(*exact);
            context.show_best();
        }
    };
    search_exact(exact_packing_first_nodes);
    // Without the plans before the root there is nothing to run between two searches: one, to its
    // budget.
    const bool full_settled =
        full_searched && search_full_rolls(before_root ? full_roll_first_nodes : full_roll_nodes);
    if (before_root && full_rolls_only && !attempts.far) {
        attempts = fullest_roll_plans(context, generation.pricer(), floor,
                                      {attempts.next_attempt, attempts_before_root},
                                      near_width_bound(floor, m), moves_per_roll);
    }
    search_exact(exact_packing_nodes);
    if (full_searched && before_root && !full_settled) {
        search_full_rolls(full_roll_nodes);
    }
    // A plan at the width bound, rounded up, is proven before the root, and the root could add
    // nothing to the proof; nor could it to a plan at the bound that the complete search raised.
    // Small orders go on to it all the same: their root takes less time than the plans did, and
    // their report shows the relaxation.
    if (!options.tree_alone && !options.record_passes && best.found() && best.cost() <= floor &&
        work >= least_work_before_root) {
        if (full_rolls_only && best.cost() <= by_width) {
            // The plan is the relaxation's optimum too.
            result.relaxation = static_cast<double>(by_width);
            result.relaxation_reached = true;
        } else {
            result.relaxation = static_cast<double>(best.cost());
        }
        result.relaxation_known = true;
        return finish(m, generation, clock, best,
                      best.cost() <= by_width ? ending::proven_by_bound : ending::proven_by_search,
                      floor, std::move(result));
    }
    // Past the passes that show the relaxation, the root ends where its bound meets the best
    // plan's cost: the plan is then proven.
    const node_problem root_problem{m.demands, counts, {}, 0, {}};
    const long long root_cut_off = options.record_passes || !best.found() ? -1 : best.cost();
    const double root_start = clock.seconds();
    const long passes_before_root = clock.stats.passes;
    const double master_before_root = clock.stats.master_seconds;
    const int columns_before_root = generation.master().columns();
    generation_result root = generation.run(root_problem, root_cut_off,
                                            options.record_passes ? &result.passes : nullptr, true);
    clock.stats.root_seconds = clock.seconds() - root_start;
    clock.stats.root_passes = clock.stats.passes - passes_before_root;
    clock.stats.root_master_seconds = clock.stats.master_seconds - master_before_root;
    clock.stats.root_pivots = generation.master().pivots();
    clock.stats.root_columns = generation.master().columns() - columns_before_root;
    // The root's duals, for the search at them below: the dives change the master.
    std::vector<double> root_duals =
        root.converged && root.master_optimal ? generation.master().duals() : std::vector<double>{};
    result.relaxation = root.z;
    result.relaxation_reached = root.converged;
    result.relaxation_known = root.solved;
    if (best.found() &&
        (!root.solved || (!root.converged && root.z > static_cast<double>(best.cost())))) {
        // A plan is a solution of the relaxation, so its cost bounds it from above.
        result.relaxation = static_cast<double>(best.cost());
        result.relaxation_known = true;
    }
    result.relaxation_at_least = std::max(result.relaxation_at_least, root.bound);
    clock.shown.relaxation = result.relaxation;
    if (options.record_passes) {
        result.final_x = generation.master().values();
        result.final_x.resize(m.sizes());
    }
    // What the root proves itself, and what the tree starts from.
    const long long root_rounded = std::max(root.rounded, by_width);
    root.rounded = std::max(root_rounded, floor);

    const double root_seconds = clock.seconds();
    if (!options.tree_alone) {
        fullest_roll_plans(context, generation.pricer(), root.rounded,
                           {attempts.next_attempt, fullest_roll_attempts});
        dive_for_plans(context, generation, root.rounded);
        if (options.mix_search) {
            root.rounded = search_mixes(context, generation.costs(), root.rounded);
        }
    }
    // Where the best plan is still above the root's bound, a plan at the bound cuts only
    // patterns of reduced cost within its slack at the root's duals, 0 where the relaxation is
    // whole: few enough on the hardest orders one roll above their bound to search them all, and
    // so either find the plan or prove there is none, which raises the bound a roll.
    const long long roll_cost = m.stocks.front().cost;
    if (!options.tree_alone && root_duals.empty() && searches_at_the_duals(m) && roll_cost > 0 &&
        best.found() && best.cost() > root.rounded && !clock.must_stop()) {
        // The root stopped where more passes could not raise its rounded bound: on to the
        // relaxation's optimum, for its duals.
        const generation_result to_end = generation.run(root_problem, -1, nullptr, false, true);
        if (to_end.converged && to_end.master_optimal) {
            root_duals = generation.master().duals();
            result.relaxation = to_end.z;
            result.relaxation_reached = true;
            result.relaxation_known = true;
            clock.shown.relaxation = result.relaxation;
        }
    }
    if (!options.tree_alone && !root_duals.empty() && searches_at_the_duals(m) && roll_cost > 0 &&
        best.found() && best.cost() > root.rounded && root.rounded % roll_cost == 0) {
        const double until = clock.seconds() + (exact_packing_time_share * clock.seconds_left());
        const full_roll_plans at = plan_at_the_duals(m, root_duals, root.rounded / roll_cost,
                                                     exact_packing_nodes, until, clock);
        if (at.plan) {
            best.offer(*at.plan);
            context.show_best();
        } else if (at.none) {
            floor = std::max(floor, generation.costs().at_least(root.rounded + 1));
            root.rounded = floor;
            clock.shown.lower_bound = floor;
        }
    }
    branch_and_price search{context, generation};
    ending end = search.run(root);
    if (end == ending::proven_by_bound && best.cost() > root_rounded) {
        end = ending::proven_by_search; // the complete search's bound, not the root's
    }
    clock.stats.search_seconds = clock.seconds() - root_seconds;
    return finish(m, generation, clock, best, end, std::max(search.lower_bound(), floor),
                  std::move(result));
}

namespace {

// The solve of a model some of whose sizes fit no stock: the others solved as an order of their
// own, whose plan (or where their stock cannot cover them either, whose best partial plan) is the
// partial plan of the whole. No plan covers the whole, so there is no relaxation and no bound.
solution solve_without_unfit(const model& m, const solve_options& options)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::size_t> fitting;
    std::vector<int> demands;
    solution result;
    result.end = ending::no_stock_fits;
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        if (m.fits_some_stock(i)) {
            fitting.push_back(i);
            demands.push_back(m.demands[i]);
        } else if (result.uncovered_size < 0) {
            result.uncovered_size = static_cast<int>(i);
        }
    }
    std::vector<plan_line> lines;
    bool most_width = true; // every piece that fits a stock is cut
    bool least_cost = true; // and none costs nothing
    if (!fitting.empty()) {
        model fit = m;
        fit.widths.clear();
        for (const std::size_t i : fitting) {
            fit.widths.push_back(m.widths[i]);
        }
        fit.demands = demands;
        solve_options fit_options = options;
        fit_options.record_passes = false; // the passes would be of another model's rows
        const solution covered = solve_covering(fit, fit_options);
        result.stats = covered.stats;
        std::vector<plan_line> fit_lines = covered.plan;
        if (covered.has_plan) {
            least_cost = covered.proven_optimal;
        } else {
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const partial_plan best =
                best_partial(fit, options, options.time_limit_seconds - spent);
            fit_lines = best.plan;
            most_width = best.most_width_proven;
            least_cost = best.least_cost_proven;
        }
        for (const plan_line& line : fit_lines) {
            plan_line in_m{line.stock, line.rolls, {}};
            for (const auto& [k, n] : line.a) {
                in_m.a.emplace_back(static_cast<int>(fitting[static_cast<std::size_t>(k)]), n);
            }
            lines.push_back(std::move(in_m));
        }
    }
    result.partial = partial_of(m, lines);
    result.partial->most_width_proven = most_width;
    result.partial->least_cost_proven = least_cost;
    return result;
}

} // namespace

solution solve(const model& m, const solve_options& options)
{
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        if (!m.fits_some_stock(i)) {
            return solve_without_unfit(m, options);
        }
    }
    const auto start = std::chrono::steady_clock::now();
    solution result = solve_covering(m, options);
    if (result.end == ending::infeasible) {
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.partial = best_partial(m, options, options.time_limit_seconds - spent);
    }
    return result;
}

solution solve(const order& o, const solve_options& options)
{
    return solve(to_model(o), options);
}

} // namespace optimum
