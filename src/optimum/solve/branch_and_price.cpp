// The plan search after the root.
#include "solve/branch_and_price.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace optimum {

namespace {

// Values of x within this of an integer are taken for it: GLPK's primal values are exact to its
// feasibility tolerance, 1e-7.
constexpr double integrality_tolerance = 1e-6;

// The dives' budget, in nodes: enough for the dives to find the exact plans that orders whose
// relaxation is their optimum need (a few hundred nodes on the benchmark's triplets), small
// enough that an order whose optimum lies above the bound, which no dive can prove, reaches the
// tree soon.
constexpr long dive_node_budget = 2000;

// A dive that fixes a roll of one column fixes with it a roll of every other column whose value
// in the relaxation is at least this, and whose pieces the order still wants.
constexpr double fix_together = 0.5;

// Branches one inside the other, at most: a dive fixes a roll per node, and an order of 10^4
// sizes could otherwise nest some 2 10^4 calls, more than the stack holds. Past it, only the
// dive in place goes on.
constexpr int largest_depth = 1000;

// Subtracts t rolls of pattern a from the demands r, none below 0. Returns whether any fell.
bool cut_from(std::vector<int>& r, const sparse_pattern& a, long long t)
{
    bool fell = false;
    for (const auto& [i, n] : a) {
        const auto k = static_cast<std::size_t>(i);
        if (r[k] > 0) {
            r[k] = static_cast<int>(std::max(0LL, r[k] - (t * n)));
            fell = true;
        }
    }
    return fell;
}

} // namespace

branch_and_price::branch_and_price(column_generation& generation, run_clock& clock, incumbent& best)
    : generation_{generation}, clock_{clock}, best_{best}, model_{generation.problem()}
{
}

node_problem branch_and_price::node_of(int decision) const
{
    node_problem node{model_.demands, model_.stock_counts(), {}, 0};
    std::vector<int> seen;
    for (int k = decision; k >= 0; k = decisions_[static_cast<std::size_t>(k)].parent) {
        const column_bounds& b = decisions_[static_cast<std::size_t>(k)].bounds;
        // The deepest decision on a column holds every one above it.
        if (std::ranges::find(seen, b.column) == seen.end()) {
            seen.push_back(b.column);
            node.bounds.push_back(b);
        }
    }
    return node;
}

void branch_and_price::complete(const std::vector<double>& x)
{
    std::vector<int> r = model_.demands;
    std::vector<int> left = model_.stock_counts();
    plan_rolls plan;
    master_problem& master = generation_.master();
    for (std::size_t j = 0; j < x.size(); ++j) {
        const auto t = static_cast<long long>(std::floor(x[j] + integrality_tolerance));
        if (t < 1) {
            continue;
        }
        const int col = static_cast<int>(j);
        plan[{master.stock_of(col), master.column(col)}] += t;
        const auto s = static_cast<std::size_t>(master.stock_of(col));
        if (model_.stocks[s].count) {
            left[s] = static_cast<int>(std::max(0LL, left[s] - t));
        }
        for (const auto& [i, n] : master.column(col)) {
            const auto k = static_cast<std::size_t>(i);
            r[k] = static_cast<int>(std::max(0LL, r[k] - (t * n)));
        }
    }
    if (fill_greedily(model_, r, left, plan)) {
        best_.offer(plan);
    }
}

bool branch_and_price::proven() const
{
    return best_.found() && best_.cost() <= root_bound_;
}

void branch_and_price::show(long long bound_now)
{
    long long bound = bound_now;
    if (!open_bounds_.empty()) {
        bound = std::min(bound, *open_bounds_.begin());
    }
    bound = std::min(bound, unsplit_bound_);
    if (best_.found()) {
        bound = std::min(bound, best_.cost());
    }
    lower_bound_ = std::max(root_bound_, bound);
    clock_.shown.lower_bound = lower_bound_;
    clock_.shown.has_plan = best_.found();
    clock_.shown.best_cost = best_.cost();
    clock_.shown.open_nodes = open_count_;
    clock_.report();
}

bool branch_and_price::dives_done() const
{
    return proven() || clock_.must_stop() || dive_nodes_ >= dive_node_budget;
}

void branch_and_price::dive_rounds()
{
    for (int leave = 0; !dives_done(); ++leave) {
        leave_binds_ = false;
        dive({{}, 0, model_.demands, model_.stock_counts()}, leave, 0);
        if (!leave_binds_) {
            return;
        }
    }
}

void branch_and_price::dive(dive_node node, int leave, int depth)
{
    master_problem& master = generation_.master();
    for (;;) {
        if (dives_done()) {
            return;
        }
        if (std::ranges::all_of(node.demands, [](int ri) { return ri == 0; })) {
            best_.offer(node.fixed);
            return;
        }
        ++dive_nodes_;
        const generation_result result =
            generation_.run({node.demands, node.stock_left, {}, node.fixed_cost},
                            best_.found() ? best_.cost() : -1);
        if (result.infeasible || (best_.found() && result.rounded >= best_.cost()) ||
            master.uncut() > integrality_tolerance) {
            return;
        }
        const std::vector<double> x = master.values();

        // Round down: the rest of x still covers what is left.
        bool rounded = false;
        for (std::size_t j = 0; j < x.size(); ++j) {
            const auto t = static_cast<long long>(std::floor(x[j] + integrality_tolerance));
            const int col = static_cast<int>(j);
            if (t >= 1 && cut_from(node.demands, master.column(col), t)) {
                const auto s = static_cast<std::size_t>(master.stock_of(col));
                node.fixed[{master.stock_of(col), master.column(col)}] += t;
                node.fixed_cost += t * model_.stocks[s].cost;
                if (model_.stocks[s].count) {
                    node.stock_left[s] = static_cast<int>(std::max(0LL, node.stock_left[s] - t));
                }
                rounded = true;
            }
        }
        {
            plan_rolls completed = node.fixed;
            if (fill_greedily(model_, node.demands, node.stock_left, completed)) {
                best_.offer(completed);
            }
        }
        show(root_bound_);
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
        const int allowed = depth < largest_depth ? leave : 0;
        const std::size_t tries =
            std::min(candidates.size(), static_cast<std::size_t>(allowed) + 1);
        leave_binds_ = leave_binds_ || (depth < largest_depth && tries < candidates.size());
        bool goes_on = false;
        for (std::size_t rank = 0; rank < tries && !dives_done(); ++rank) {
            const int col = static_cast<int>(candidates[rank]);
            const auto s = static_cast<std::size_t>(master.stock_of(col));
            dive_node child = node;
            if ((model_.stocks[s].count && child.stock_left[s] == 0) ||
                !cut_from(child.demands, master.column(col), 1)) {
                continue;
            }
            child.fixed[{master.stock_of(col), master.column(col)}] += 1;
            child.fixed_cost += model_.stocks[s].cost;
            if (model_.stocks[s].count) {
                --child.stock_left[s];
            }
            // With it, a roll of every column the relaxation nearly takes whole and whose
            // pieces are all still wanted: a dive then needs a node per few rolls, not per roll.
            for (std::size_t other = rank + 1; other < candidates.size(); ++other) {
                const int k = static_cast<int>(candidates[other]);
                if (x[candidates[other]] < fix_together) {
                    break;
                }
                const auto ks = static_cast<std::size_t>(master.stock_of(k));
                const sparse_pattern& a = master.column(k);
                if ((model_.stocks[ks].count && child.stock_left[ks] == 0) ||
                    !std::ranges::all_of(a, [&](const auto& piece) {
                        return child.demands[static_cast<std::size_t>(piece.first)] >= piece.second;
                    })) {
                    continue;
                }
                cut_from(child.demands, a, 1);
                child.fixed[{master.stock_of(k), a}] += 1;
                child.fixed_cost += model_.stocks[ks].cost;
                if (model_.stocks[ks].count) {
                    --child.stock_left[ks];
                }
            }
            if (rank + 1 == tries) {
                // The last child goes on with this dive, in place.
                node = std::move(child);
                leave -= static_cast<int>(rank);
                goes_on = true;
            } else {
                dive(std::move(child), leave - static_cast<int>(rank), depth + 1);
            }
        }
        if (!goes_on) {
            return;
        }
    }
}

void branch_and_price::push_open(const open_node& n)
{
    const auto k = static_cast<std::size_t>(n.departures);
    if (open_.size() <= k) {
        open_.resize(k + 1);
    }
    open_[k].push_back(n);
    open_bounds_.insert(n.bound);
    ++open_count_;
}

branch_and_price::open_node branch_and_price::pop_open()
{
    auto bucket = std::ranges::find_if(open_, [](const auto& b) { return !b.empty(); });
    const open_node n = bucket->back();
    bucket->pop_back();
    open_bounds_.erase(open_bounds_.find(n.bound));
    --open_count_;
    return n;
}

ending branch_and_price::run(const generation_result& root)
{
    root_bound_ = root.rounded;
    lower_bound_ = root_bound_;
    if (proven()) {
        return ending::proven_by_bound;
    }
    if (!clock_.options.tree_alone) {
        dive_rounds();
    }
    push_open({-1, root_bound_, 0});
    while (open_count_ > 0) {
        if (proven()) {
            lower_bound_ = best_.cost();
            return ending::proven_by_bound;
        }
        if (clock_.must_stop()) {
            show(best_.found() ? best_.cost() : root_bound_);
            return clock_.stop_reason();
        }
        const open_node node = pop_open();
        if (best_.found() && node.bound >= best_.cost()) {
            continue;
        }
        const node_problem problem = node_of(node.decision);
        const generation_result result =
            generation_.run(problem, best_.found() ? best_.cost() : -1);
        const long long bound = std::max(node.bound, result.rounded);
        if (result.infeasible || (best_.found() && bound >= best_.cost())) {
            show(best_.found() ? best_.cost() : bound);
            continue;
        }
        master_problem& master = generation_.master();
        const std::vector<double> x = master.values();
        const bool covered = master.uncut() <= integrality_tolerance;
        if (covered && !clock_.options.tree_alone) {
            complete(x);
        }
        // The column to branch on: the largest fractional part, then the largest value.
        int branch = -1;
        double branch_part = 0.0;
        for (std::size_t j = 0; j < x.size(); ++j) {
            const double part = x[j] - std::floor(x[j]);
            if (part > integrality_tolerance && part < 1.0 - integrality_tolerance &&
                (branch < 0 || part > branch_part ||
                 (part == branch_part && x[j] > x[static_cast<std::size_t>(branch)]))) {
                branch = static_cast<int>(j);
                branch_part = part;
            }
        }
        if (branch < 0) {
            // x is whole: a plan. If the bound still lies below its cost, the node's column
            // generation stopped short: the node goes back with its bound.
            if (covered) {
                plan_rolls whole;
                for (std::size_t j = 0; j < x.size(); ++j) {
                    const auto t = std::llround(x[j]);
                    if (t >= 1) {
                        const int col = static_cast<int>(j);
                        whole[{master.stock_of(col), master.column(col)}] += t;
                    }
                }
                best_.offer(whole);
            }
            if (covered && best_.found() && bound >= best_.cost()) {
                show(best_.cost());
                continue;
            }
            if (result.stopped) {
                push_open({node.decision, bound, node.departures});
                continue;
            }
            // Stalled on GLPK's rounding, or pieces left uncut at a whole x: no decision on a
            // column can split it. Its bound stays in the lower bound, and the proof cannot close
            // below it.
            unsplit_bound_ = std::min(unsplit_bound_, bound);
            show(bound);
            continue;
        }
        const double xj = x[static_cast<std::size_t>(branch)];
        column_bounds current{branch, 0.0, master_problem::no_bound};
        for (const column_bounds& b : problem.bounds) {
            if (b.column == branch) {
                current = b;
            }
        }
        const int down = static_cast<int>(decisions_.size());
        decisions_.push_back({node.decision, {branch, current.lower, std::floor(xj)}});
        const int up = static_cast<int>(decisions_.size());
        decisions_.push_back({node.decision, {branch, std::ceil(xj), current.upper}});
        push_open({down, bound, node.departures + 1});
        push_open({up, bound, node.departures});
        show(bound);
    }
    if (best_.found() && best_.cost() <= unsplit_bound_) {
        lower_bound_ = best_.cost();
        return proven() ? ending::proven_by_bound : ending::proven_by_search;
    }
    if (!best_.found() && unsplit_bound_ == no_node) {
        return ending::infeasible;
    }
    lower_bound_ = std::max(root_bound_, unsplit_bound_);
    return ending::unsplit;
}

} // namespace optimum
