#include "model/model.hpp"

#include <algorithm>
#include <cstddef>
#include <map>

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

long long model::total_width() const
{
    long long width = 0;
    for (std::size_t i = 0; i < sizes(); ++i) {
        width += static_cast<long long>(widths[i]) * demands[i];
    }
    return width;
}

long long model::offcut(int s, const sparse_pattern& a) const
{
    if (keep_leftover == 0) {
        return 0;
    }
    long long left = stocks[static_cast<std::size_t>(s)].capacity;
    for (const auto& [i, n] : a) {
        left -= static_cast<long long>(n) * widths[static_cast<std::size_t>(i)];
    }
    return left >= keep_leftover ? left - kerf : 0;
}

bool model::fits_some_stock(std::size_t i) const
{
    return std::ranges::any_of(stocks,
                               [&](const stock_roll& s) { return s.capacity >= widths[i]; });
}

bool model::rolls_only() const
{
    return std::ranges::all_of(stocks, [](const stock_roll& s) { return !s.count && s.cost == 1; });
}

model to_model(const order& o)
{
    model m;
    m.cost_unit = o.cost_unit();
    m.width_unit = o.width_unit();
    // Every width is a multiple of width_unit, and the reader has checked each capacity, so
    // every number here is at most max_roll_width.
    const auto reduced = [&m](long long width) { return static_cast<int>(width / m.width_unit); };
    for (const order_stock& s : o.stocks) {
        m.stocks.push_back(
            {reduced(s.width - o.trim - o.end_trim + o.kerf), s.cost / m.cost_unit, s.count});
    }
    // The reader keeps the total demand within max_total_demand, which an int holds, so no sum
    // of demands overflows.
    std::map<int, int> size_of_width;
    for (const order_size& s : o.sizes) {
        const int width = reduced(s.width + o.kerf);
        const auto [at, is_new] = size_of_width.try_emplace(width, static_cast<int>(m.sizes()));
        if (is_new) {
            m.widths.push_back(width);
            m.demands.push_back(s.demand);
        } else {
            m.demands[static_cast<std::size_t>(at->second)] += s.demand;
        }
        m.size_of.push_back(at->second);
    }
    m.max_pieces = o.max_pieces;
    m.kerf = reduced(o.kerf);
    if (o.keep) {
        // The reader has checked the keep, rounded up, against the limit of a width.
        m.keep_leftover =
            *o.keep == 0 ? m.kerf + 1
                         : static_cast<int>((o.kerf + *o.keep + m.width_unit - 1) / m.width_unit);
    }
    return m;
}

} // namespace optimum
