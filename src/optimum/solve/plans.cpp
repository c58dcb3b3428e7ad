// The plans made without the master: greedy, and of fullest rolls.
#include "solve/plans.hpp"

#include "solve/repacking.hpp"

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
        std::optional<std::pair<int, sparse_pattern>> chosen = cheapest_per_width<sparse_pattern>(
            m, [&](std::size_t s) -> std::optional<std::pair<sparse_pattern, long long>> {
                const stock_roll& st = m.stocks[s];
                if (st.count && stock_left[s] == 0) {
                    return std::nullopt;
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
                    return std::nullopt;
                }
                return std::pair{std::move(pieces), used};
            });
        if (!chosen) {
            return std::ranges::all_of(r, [](int ri) { return ri == 0; });
        }
        auto& [stock, chosen_pieces] = *chosen;
        std::ranges::sort(chosen_pieces);
        long long times = -1;
        for (const auto& [i, n] : chosen_pieces) {
            const long long t = r[static_cast<std::size_t>(i)] / n;
            times = times < 0 ? t : std::min(times, t);
        }
        times = std::max(times, 1LL);
        const auto s = static_cast<std::size_t>(stock);
        if (m.stocks[s].count) {
            times = std::min<long long>(times, stock_left[s]);
            stock_left[s] -= static_cast<int>(times);
        }
        cut_from(r, chosen_pieces, times);
        plan[{stock, std::move(chosen_pieces)}] += times;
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
        std::optional<std::pair<int, pattern>> chosen = cheapest_per_width<pattern>(
            m, [&](std::size_t s) -> std::optional<std::pair<pattern, long long>> {
                const stock_roll& st = m.stocks[s];
                if ((st.count && left[s] == 0) || st.capacity < m.widths[widest]) {
                    return std::nullopt;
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
                return std::pair{std::move(fill.a), used};
            });
        if (!chosen) {
            return std::nullopt;
        }
        const auto& [stock, chosen_a] = *chosen;
        // The roll again while the pieces it cuts are still wanted as often and its stock lasts,
        // as the next rolls would be the same: an order of 10^9 pieces makes few lines so.
        int times = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < n; ++i) {
            if (chosen_a[i] > 0) {
                times = std::min(times, r[i] / chosen_a[i]);
            }
        }
        const auto s = static_cast<std::size_t>(stock);
        if (m.stocks[s].count) {
            times = std::min(times, left[s]);
            left[s] -= times;
        }
        const sparse_pattern pieces = sparse(chosen_a);
        cut_from(r, pieces, times);
        plan[{stock, pieces}] += times;
    }
}

fullest_roll_run fullest_roll_plans(search_context& c, knapsack_pricer& pricer, long long goal,
                                    std::pair<int, int> attempts, std::optional<long long> near,
                                    long per_roll)
{
    const auto offer = [&](const plan_rolls& plan) {
        c.best.offer(plan);
        c.show_best();
    };
    const auto met = [&] { return c.best.found() && c.best.cost() <= goal; };
    int attempt = attempts.first;
    while (attempt < attempts.second && !met() && !c.clock.must_stop()) {
        const std::optional<plan_rolls> plan = fullest_rolls(c.m, pricer, attempt, c.clock);
        ++attempt;
        if (!plan) {
            continue;
        }
        offer(*plan);
        if (near) {
            if (plan_cost(c.m, *plan) - goal > *near) {
                return {attempt, true};
            }
            long long rolls = 0;
            for (const auto& [column, t] : *plan) {
                rolls += t;
            }
            offer(repack(c.m, *plan, goal, per_roll * rolls,
                         static_cast<std::uint64_t>(attempt - 1), c.clock));
        }
    }
    return {attempt, false};
}

} // namespace optimum
