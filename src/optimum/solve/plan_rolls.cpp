// A plan's cost, its rolls off the demands, and the best plan so far.
#include "solve/plan_rolls.hpp"

#include <algorithm>
#include <stdexcept>

namespace optimum {

long long plan_cost(const model& m, const plan_rolls& plan)
{
    long long cost = 0;
    for (const auto& [column, rolls] : plan) {
        cost += rolls * m.stocks[static_cast<std::size_t>(column.first)].cost;
    }
    return cost;
}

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

void incumbent::offer(const plan_rolls& plan)
{
    const long long cost = plan_cost(model_, plan);
    if (!found_ || cost < cost_) {
        plan_ = plan;
        cost_ = cost;
        found_ = true;
    }
}

void incumbent::replace(const plan_rolls& plan)
{
    const long long before = cost_;
    found_ = false;
    offer(plan);
    if (cost_ > before) {
        throw std::logic_error{"the second phase raised the plan's cost"};
    }
}

} // namespace optimum
