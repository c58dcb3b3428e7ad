// The plan search.
//
// A dive goes down from a node (rolls fixed so far, demands r still open): column generation on
// r gives a bound and the master's solution x; every column with x_j >= 1 is fixed floor(x_j)
// times at once, which keeps the rest of x feasible and so loses nothing of the bound; once all
// x_j < 1, one roll of a column is fixed, the largest x_j first. Each node also completes its
// rounded-down solution greedily, so every dive offers plans on its way. A node whose bound
// shows it cannot beat the best plan is left.
//
// The dives form a limited discrepancy search: with leave L, a dive may take the second-best
// column at one node and the third-best at another as long as the ranks it departs by add up to
// at most L. L grows from 0 (the plain dive) until a plan meets the lower bound, time is up, or
// no node has a column left that more leave would try.
#include "plan_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <utility>

namespace optimum {

namespace {

// Values of x within this of an integer from below are taken for it: GLPK's primal values are
// exact to its feasibility tolerance, 1e-7.
constexpr double integrality_tolerance = 1e-6;

// Branches one inside the other, at most: a dive fixes a roll per node, and an order of 10^4
// sizes could otherwise nest some 2 10^4 calls, more than the stack holds. A plan search rarely
// branches this deep before it meets the bound or the time limit.
constexpr int largest_depth = 1000;

} // namespace

bool cut_from(std::vector<int>& r, const pattern& a, long long t)
{
    bool fell = false;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (a[i] > 0 && r[i] > 0) {
            r[i] = static_cast<int>(std::max(0LL, r[i] - (t * a[i])));
            fell = true;
        }
    }
    return fell;
}

long long fill_greedily(const order& o, std::vector<int> r, plan_rolls& plan)
{
    std::vector<std::size_t> by_width(o.sizes.size());
    std::iota(by_width.begin(), by_width.end(), std::size_t{0});
    // Widths are distinct, so the order is total.
    std::ranges::sort(by_width, [&](std::size_t a, std::size_t b) {
        return o.sizes[a].width > o.sizes[b].width;
    });
    long long added = 0;
    for (;;) {
        pattern a(o.sizes.size(), 0);
        int room = o.roll_width;
        bool empty = true;
        for (const std::size_t i : by_width) {
            const int count = std::min(r[i], room / o.sizes[i].width);
            if (count > 0) {
                a[i] = count;
                room -= count * o.sizes[i].width;
                empty = false;
            }
        }
        if (empty) {
            return added;
        }
        long long times = -1;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] > 0) {
                const long long t = r[i] / a[i];
                times = times < 0 ? t : std::min(times, t);
            }
        }
        times = std::max(times, 1LL);
        cut_from(r, a, times);
        plan[a] += times;
        added += times;
    }
}

plan_search::plan_search(const order& o, column_generation& generation, run_clock& clock)
    : order_{o}, generation_{generation}, clock_{clock}
{
    plan_rolls start;
    const long long rolls = fill_greedily(o, o.demands(), start);
    offer(start, rolls);
}

void plan_search::offer(const plan_rolls& plan, long long rolls)
{
    if (best_rolls_ == 0 || rolls < best_rolls_) {
        best_ = plan;
        best_rolls_ = rolls;
        clock_.best_rolls = rolls;
    }
}

bool plan_search::done() const
{
    return best_rolls_ <= clock_.lower_bound || clock_.must_stop();
}

void plan_search::run()
{
    const std::vector<int> d = order_.demands();
    // More leave reaches new plans only while some node had more columns to try than the
    // leave allowed; once none had, the dives are spent.
    for (int leave = 0; !done(); ++leave) {
        leave_binds_ = false;
        dive({}, 0, d, leave, 0);
        if (!leave_binds_) {
            return;
        }
    }
}

void plan_search::dive(plan_rolls fixed, long long fixed_rolls, std::vector<int> r, int leave,
                       int depth)
{
    for (;;) {
        if (done()) {
            return;
        }
        if (std::ranges::all_of(r, [](int ri) { return ri == 0; })) {
            offer(fixed, fixed_rolls);
            return;
        }
        if (fixed_rolls + 1 >= best_rolls_) {
            return; // what is left needs a roll more at least
        }
        master_problem& master = generation_.master();
        const generation_result node = generation_.run(r, best_rolls_ - fixed_rolls);
        if (fixed_rolls + round_up_bound(node.bound) >= best_rolls_) {
            return;
        }
        const std::vector<double> x = master.values();

        // Round down: the rest of x still covers what is left.
        bool rounded = false;
        for (std::size_t j = 0; j < x.size(); ++j) {
            const auto t = static_cast<long long>(std::floor(x[j] + integrality_tolerance));
            if (t >= 1 && cut_from(r, master.column(static_cast<int>(j)), t)) {
                fixed[master.column(static_cast<int>(j))] += t;
                fixed_rolls += t;
                rounded = true;
            }
        }
        {
            plan_rolls completed = fixed;
            const long long rolls = fixed_rolls + fill_greedily(order_, r, completed);
            offer(completed, rolls);
        }
        if (rounded) {
            continue;
        }

        // Every x_j < 1: fix one roll, of the largest x_j first.
        std::vector<std::size_t> candidates;
        for (std::size_t j = 0; j < x.size(); ++j) {
            if (x[j] > integrality_tolerance) {
                candidates.push_back(j);
            }
        }
        std::ranges::sort(candidates, [&](std::size_t a, std::size_t b) {
            return x[a] != x[b] ? x[a] > x[b] : a < b;
        });
        // A branch is a call deeper: past largest_depth only the dive in place goes on.
        const int allowed = depth < largest_depth ? leave : 0;
        const std::size_t tries =
            std::min(candidates.size(), static_cast<std::size_t>(allowed) + 1);
        leave_binds_ = leave_binds_ || (depth < largest_depth && tries < candidates.size());
        bool goes_on = false;
        for (std::size_t rank = 0; rank < tries && !done(); ++rank) {
            const pattern& a = master.column(static_cast<int>(candidates[rank]));
            std::vector<int> child_r = r;
            if (!cut_from(child_r, a, 1)) {
                continue;
            }
            plan_rolls child = fixed;
            child[a] += 1;
            if (rank + 1 == tries) {
                // The last child goes on with this dive, in place.
                fixed = std::move(child);
                fixed_rolls += 1;
                r = std::move(child_r);
                leave -= static_cast<int>(rank);
                goes_on = true;
            } else {
                dive(std::move(child), fixed_rolls + 1, std::move(child_r),
                     leave - static_cast<int>(rank), depth + 1);
            }
        }
        if (!goes_on) {
            return;
        }
    }
}

} // namespace optimum
