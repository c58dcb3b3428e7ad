// The solve of an order: the root column generation, its bound, and the plan search.
#include "solver.hpp"

#include "column_generation.hpp"
#include "plan_search.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace optimum {

namespace {

// No plan uses fewer rolls than the width of all the pieces fills: sum_i w_i d_i / W, rounded
// up. It holds before any solve, so a run stopped at once still has a bound.
long long width_bound(const order& o)
{
    long long width = 0;
    for (const order_size& s : o.sizes) {
        width += static_cast<long long>(s.width) * s.demand;
    }
    return (width + o.roll_width - 1) / o.roll_width;
}

// The plan as lines, most rolls first (then by pattern, which is unique); and a check that it is
// one: every pattern fits the roll and the plan cuts every demand.
std::vector<plan_line> plan_lines(const order& o, const plan_rolls& plan)
{
    std::vector<plan_line> lines;
    std::vector<long long> cut(o.sizes.size(), 0);
    for (const auto& [a, rolls] : plan) {
        long long used = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            used += static_cast<long long>(a[i]) * o.sizes[i].width;
            cut[i] += rolls * a[i];
        }
        if (used > o.roll_width || rolls <= 0) {
            throw std::logic_error{"the plan holds a pattern wider than the roll"};
        }
        lines.push_back({static_cast<int>(rolls), a});
    }
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (cut[i] < o.sizes[i].demand) {
            throw std::logic_error{"the plan does not cover the demand of size " +
                                   std::to_string(i + 1)};
        }
    }
    std::ranges::sort(lines, [](const plan_line& a, const plan_line& b) {
        return a.rolls != b.rolls ? a.rolls > b.rolls : a.a > b.a;
    });
    return lines;
}

} // namespace

solution solve(const order& o, const solve_options& options)
{
    run_clock clock{options};
    clock.lower_bound = width_bound(o);
    column_generation generation{o, clock};

    plan_search search{o, generation, clock};

    solution result;
    const generation_result root =
        generation.run_root(options.record_passes ? &result.passes : nullptr);
    result.relaxation = root.z;
    result.relaxation_reached = root.converged;
    if (options.record_passes) {
        result.final_x = generation.master().values();
        result.final_x.resize(o.sizes.size());
    }

    const double root_seconds = clock.seconds();
    search.run();
    clock.stats.search_seconds = clock.seconds() - root_seconds;

    result.lower_bound = clock.lower_bound;
    result.plan = plan_lines(o, search.best());
    result.whole_rolls = 0;
    for (const plan_line& line : result.plan) {
        result.whole_rolls += line.rolls;
    }
    if (result.whole_rolls < result.lower_bound) {
        throw std::logic_error{"the plan uses fewer rolls than the bound that was proven"};
    }
    result.proven_optimal = result.whole_rolls == result.lower_bound;
    result.stats = clock.stats;
    return result;
}

} // namespace optimum
