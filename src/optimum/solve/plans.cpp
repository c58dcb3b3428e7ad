// The plans made without the master: greedy, and of fullest rolls.
#include "solve/plans.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace optimum {

bool fill_greedily(const model& m, std::vector<int> r, std::vector<int> stock_left,
                   plan_rolls& plan)
{
    std::vector<std::size_t> by_width(m.sizes());
    std::iota(by_width.begin(), by_width.end(), std::size_t{0});
    std::ranges::sort(by_width, [&](std::size_t a, std::size_t b) {
        return m.widths[a] != m.widths[b] ? m.widths[a] > m.widths[b] : a < b;
    });
    for (;;) {
        int chosen = -1;
        double chosen_rate = 0.0;
        sparse_pattern chosen_pieces;
        for (std::size_t s = 0; s < m.stocks.size(); ++s) {
            const stock_roll& st = m.stocks[s];
            if (st.count && stock_left[s] == 0) {
                continue;
            }
            sparse_pattern pieces;
            long long room = st.capacity;
            int count_left = m.max_pieces > 0 ? m.max_pieces : -1;
            long long used = 0;
            for (const std::size_t i : by_width) {
                if (count_left == 0) {
                    break;
                }
                int count = static_cast<int>(std::min<long long>(r[i], room / m.widths[i]));
                if (count_left > 0) {
                    count = std::min(count, count_left);
                    count_left -= count;
                }
                if (count > 0) {
                    pieces.emplace_back(static_cast<int>(i), count);
                    room -= static_cast<long long>(count) * m.widths[i];
                    used += static_cast<long long>(count) * m.widths[i];
                }
            }
            if (pieces.empty()) {
                continue;
            }
            const double rate = static_cast<double>(st.cost) / static_cast<double>(used);
            if (chosen < 0 || rate < chosen_rate) {
                chosen = static_cast<int>(s);
                chosen_rate = rate;
                chosen_pieces = std::move(pieces);
            }
        }
        if (chosen < 0) {
            return std::ranges::all_of(r, [](int ri) { return ri == 0; });
        }
        std::ranges::sort(chosen_pieces);
        long long times = -1;
        for (const auto& [i, n] : chosen_pieces) {
            const long long t = r[static_cast<std::size_t>(i)] / n;
            times = times < 0 ? t : std::min(times, t);
        }
        times = std::max(times, 1LL);
        const auto s = static_cast<std::size_t>(chosen);
        if (m.stocks[s].count) {
            times = std::min<long long>(times, stock_left[s]);
            stock_left[s] -= static_cast<int>(times);
        }
        for (const auto& [i, n] : chosen_pieces) {
            const auto k = static_cast<std::size_t>(i);
            r[k] = static_cast<int>(std::max(0LL, r[k] - (times * n)));
        }
        plan[{chosen, std::move(chosen_pieces)}] += times;
    }
}

void incumbent::offer(const plan_rolls& plan)
{
    long long cost = 0;
    for (const auto& [column, rolls] : plan) {
        cost += rolls * model_.stocks[static_cast<std::size_t>(column.first)].cost;
    }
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

std::optional<plan_rolls> fullest_rolls(const model& m, knapsack_pricer& pricer, int attempt,
                                        const run_clock& clock)
{
    const std::size_t n = m.sizes();
    int widest_stock = 0;
    for (const stock_roll& s : m.stocks) {
        widest_stock = std::max(widest_stock, s.capacity);
    }
    const double capacity = widest_stock;
    random_bits nudges{0x9E3779B97F4A7C15U * static_cast<std::uint64_t>(attempt + 1)};
    std::vector<double> worth(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = m.widths[i];
        // u w^2 / (4 C^2), with u = 1 or drawn from [0.5, 1.5), adds at most 3/8 to the worth
        // of a roll of width C: less than a unit of width, so that a fuller roll always wins.
        const double u = attempt == 0 ? 1.0
                                      : 0.5 + (static_cast<double>(nudges.next() >> 11U) /
                                               static_cast<double>(1ULL << 53U));
        worth[i] = w * (1.0 + (u * w / (4.0 * capacity * capacity)));
    }
    std::vector<int> r = m.demands;
    std::vector<int> left = m.stock_counts();
    plan_rolls plan;
    for (;;) {
        std::size_t widest = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (r[i] > 0 && (widest == n || m.widths[i] > m.widths[widest])) {
                widest = i;
            }
        }
        if (widest == n) {
            return plan;
        }
        if (clock.must_stop()) {
            return std::nullopt;
        }
        // The stock of least cost per unit of width filled, as the greedy plan takes it.
        int chosen = -1;
        double chosen_rate = 0.0;
        pattern chosen_a;
        for (std::size_t s = 0; s < m.stocks.size(); ++s) {
            const stock_roll& st = m.stocks[s];
            if ((st.count && left[s] == 0) || st.capacity < m.widths[widest]) {
                continue;
            }
            std::vector<int> bounds = r;
            --bounds[widest];
            const int limit = m.max_pieces;
            if (limit == 1) {
                std::ranges::fill(bounds, 0);
            }
            priced_pattern fill = pricer.best(worth, bounds, st.capacity - m.widths[widest],
                                              limit > 1 ? limit - 1 : 0);
            ++fill.a[widest];
            long long used = 0;
            for (std::size_t i = 0; i < n; ++i) {
                used += static_cast<long long>(fill.a[i]) * m.widths[i];
            }
            const double rate = static_cast<double>(st.cost) / static_cast<double>(used);
            if (chosen < 0 || rate < chosen_rate) {
                chosen = static_cast<int>(s);
                chosen_rate = rate;
                chosen_a = std::move(fill.a);
            }
        }
        if (chosen < 0) {
            return std::nullopt;
        }
        // The roll again while the pieces it cuts are still wanted as often and its stock lasts,
        // as the next rolls would be the same: an order of 10^9 pieces makes few lines so.
        int times = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < n; ++i) {
            if (chosen_a[i] > 0) {
                times = std::min(times, r[i] / chosen_a[i]);
            }
        }
        const auto s = static_cast<std::size_t>(chosen);
        if (m.stocks[s].count) {
            times = std::min(times, left[s]);
            left[s] -= times;
        }
        for (std::size_t i = 0; i < n; ++i) {
            r[i] -= times * chosen_a[i];
        }
        plan[{chosen, sparse(chosen_a)}] += times;
    }
}

} // namespace optimum
