// A plan's cost, its rolls off the demands, and the best plan so far.
#include "solve/plan_rolls.hpp"

#include <algorithm>
#include <optional>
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

bool is_plan(const model& m, const plan_rolls& plan)
{
    std::vector<long long> cut(m.sizes(), 0);
    std::vector<long long> rolls_of(m.stocks.size(), 0);
    for (const auto& [column, rolls] : plan) {
        const auto& [s, pieces_of] = column;
        long long used = 0;
        long long pieces = 0;
        for (const auto& [i, n] : pieces_of) {
            used += static_cast<long long>(n) * m.widths[static_cast<std::size_t>(i)];
            pieces += n;
            cut[static_cast<std::size_t>(i)] += rolls * n;
        }
        const stock_roll& st = m.stocks[static_cast<std::size_t>(s)];
        if (rolls <= 0 || pieces == 0 || used > st.capacity ||
            (m.max_pieces > 0 && pieces > m.max_pieces)) {
            return false;
        }
        rolls_of[static_cast<std::size_t>(s)] += rolls;
    }
    for (std::size_t s = 0; s < m.stocks.size(); ++s) {
        const std::optional<int>& count = m.stocks[s].count;
        if (count && rolls_of[s] > *count) {
            return false;
        }
    }
    for (std::size_t i = 0; i < cut.size(); ++i) {
        if (cut[i] < m.demands[i]) {
            return false;
        }
    }
    return true;
}

void incumbent::offer(const plan_rolls& plan)
{
    if (!is_plan(model_, plan)) {
        return;
    }
    const long long cost = plan_cost(model_, plan);
    if (!found_ || cost < cost_) {
        plan_ = plan;
        cost_ = cost;
        found_ = true;
    }
}

void incumbent::replace(const plan_rolls& plan)
{
    if (!is_plan(model_, plan)) {
        return;
    }
    const long long cost = plan_cost(model_, plan);
    if (found_ && cost > cost_) {
        throw std::logic_error{"the second phase raised the plan's cost"};
    }
    plan_ = plan;
    cost_ = cost;
    found_ = true;
}

} // namespace optimum
