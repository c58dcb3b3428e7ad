#include "model/model.hpp"

#include <algorithm>
#include <numeric>

namespace optimum {

std::vector<int> model::stock_counts() const
{
    std::vector<int> left;
    left.reserve(stocks.size());
    for (const stock_roll& s : stocks) {
        left.push_back(s.count.value_or(0));
    }
    return left;
}

long long model::total_demand() const
{
    long long n = 0;
    for (const int d : demands) {
        n += d;
    }
    return n;
}

bool model::rolls_only() const
{
    return std::ranges::all_of(stocks, [](const stock_roll& s) { return !s.count && s.cost == 1; });
}

model to_model(const order& o)
{
    long long unit = 0;
    for (const order_stock& s : o.stocks) {
        unit = std::gcd(unit, s.cost);
    }
    model m;
    m.cost_unit = unit == 0 ? 1 : unit;
    for (const order_stock& s : o.stocks) {
        m.stocks.push_back({s.width - o.trim + o.kerf, s.cost / m.cost_unit, s.count});
    }
    for (const order_size& s : o.sizes) {
        m.widths.push_back(s.width + o.kerf);
        m.demands.push_back(s.demand);
    }
    m.max_pieces = o.max_pieces;
    return m;
}

} // namespace optimum
