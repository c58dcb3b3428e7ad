#include "model.hpp"

namespace optimum {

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
    for (const stock_roll& s : stocks) {
        if (s.count || s.cost != 1) {
            return false;
        }
    }
    return true;
}

model to_model(const order& o)
{
    model m;
    m.stocks.push_back({o.roll_width, 1, {}});
    for (const order_size& s : o.sizes) {
        m.widths.push_back(s.width);
        m.demands.push_back(s.demand);
    }
    return m;
}

} // namespace optimum
