// The branch-and-price tree.
#include "solve/tree.hpp"

#include "solve/plans.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace optimum {

branch_and_price::branch_and_price(search_context& c, column_generation& generation)
    : c_{c}, generation_{generation}, clock_{c.clock}, best_{c.best}, model_{c.m}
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
        cut_from(r, master.column(col), t);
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
    c_.show(lower_bound_, open_count_);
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
        if (!result.master_optimal) {
            // The clock cut the master's solve short: its values are no solution to round or to
            // branch on. The node goes back with its bound.
            push_open({node.decision, bound, node.departures});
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
