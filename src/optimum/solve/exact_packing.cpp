// The search for an exact packing, and the patterns it searches over.
#include "solve/exact_packing.hpp"

#include "solve/tuning.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace optimum {

namespace {

// The Luby sequence 1, 1, 2, 1, 1, 2, 4, 1, 1, 2, ... at i >= 1: each restart's share of nodes.
long luby(long i)
{
    for (;;) {
        long k = 1;
        while ((1L << k) - 1 < i) {
            ++k;
        }
        if ((1L << k) - 1 == i) {
            return 1L << (k - 1);
        }
        i -= (1L << (k - 1)) - 1;
    }
}

// A pattern's place in the patterns of one of its sizes, and how many pieces of it it cuts.
struct use {
    int pattern = 0;
    int count = 0;
};

class exact_search {
public:
    exact_search(const model& m, double until, const run_clock& clock)
        : m_{m}, clock_{clock}, until_{until}, width_{m.stocks.front().capacity}, of_(m.sizes()),
          options_(m.sizes(), 0)
    {
    }

    // Lists the patterns of at most three pieces that fill a roll: false if there are more
    // than most_exact_patterns.
    bool list_patterns()
    {
        const std::size_t n = m_.sizes();
        std::vector<std::pair<int, int>> by_width; // (w_i, i), narrowest first
        by_width.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            by_width.emplace_back(m_.widths[i], static_cast<int>(i));
        }
        std::ranges::sort(by_width);
        const int most = m_.max_pieces > 0 ? std::min(m_.max_pieces, 3) : 3;
        const auto wanted = [&](int i) { return m_.demands[static_cast<std::size_t>(i)]; };
        // Takes the pattern of pieces at places a <= b <= c of by_width (c < 0: fewer pieces),
        // if the order wants as many of each.
        const auto take = [&](std::size_t a, long b, long c) -> bool {
            sparse_pattern p;
            for (const long k : {static_cast<long>(a), b, c}) {
                if (k < 0) {
                    continue;
                }
                const int i = by_width[static_cast<std::size_t>(k)].second;
                if (!p.empty() && p.back().first == i) {
                    ++p.back().second;
                } else {
                    p.emplace_back(i, 1);
                }
            }
            if (!std::ranges::all_of(p,
                                     [&](const auto& e) { return wanted(e.first) >= e.second; })) {
                return true;
            }
            if (patterns_.size() >= most_exact_patterns) {
                return false;
            }
            std::ranges::sort(p);
            patterns_.push_back(std::move(p));
            return true;
        };
        for (std::size_t a = 0; a < n; ++a) {
            const long long wa = by_width[a].first;
            if (wa == width_ && !take(a, -1, -1)) {
                return false;
            }
            for (std::size_t b = a; b < n && most >= 2; ++b) {
                const long long wab = wa + by_width[b].first;
                if (wab > width_) {
                    break;
                }
                if (wab == width_) {
                    if (!take(a, static_cast<long>(b), -1)) {
                        return false;
                    }
                    continue;
                }
                if (most < 3 || width_ - wab < by_width[b].first) {
                    continue;
                }
                // The third piece: the sizes at or after b of the width left.
                const auto [first, last] = std::equal_range(
                    by_width.begin() + static_cast<std::ptrdiff_t>(b), by_width.end(),
                    std::pair{static_cast<int>(width_ - wab), 0},
                    [](const auto& x, const auto& y) { return x.first < y.first; });
                for (auto c = first; c != last; ++c) {
                    if (!take(a, static_cast<long>(b), c - by_width.begin())) {
                        return false;
                    }
                }
            }
        }
        for (std::size_t p = 0; p < patterns_.size(); ++p) {
            for (const auto& [i, count] : patterns_[p]) {
                of_[static_cast<std::size_t>(i)].push_back({static_cast<int>(p), count});
                ++options_[static_cast<std::size_t>(i)];
            }
        }
        dead_.assign(patterns_.size(), false);
        uses_.assign(patterns_.size(), 0);
        return true;
    }

    std::optional<plan_rolls> run(long nodes, std::uint64_t seed)
    {
        random_ = random_bits{seed};
        long spent = 0;
        for (long restart = 1; spent < nodes; ++restart) {
            left_ = std::min(nodes - spent, exact_restart_nodes * luby(restart));
            const long budget = left_;
            r_ = m_.demands;
            chosen_.clear();
            const result found = next();
            spent += budget - left_;
            if (found == result::found) {
                plan_rolls plan;
                for (const int p : chosen_) {
                    plan[{0, patterns_[static_cast<std::size_t>(p)]}] += 1;
                }
                return plan;
            }
            if (found == result::none || out_of_time()) {
                return std::nullopt; // no plan of such patterns at all, or no time
            }
        }
        return std::nullopt;
    }

private:
    enum class result : std::uint8_t { found, none, out };

    [[nodiscard]] bool out_of_time() const
    {
        return clock_.must_stop() || clock_.seconds() > until_;
    }

    result next()
    {
        // The open size with the fewest patterns left, ties broken at random.
        std::size_t chosen = m_.sizes();
        int fewest = 0;
        std::size_t ties = 0;
        for (std::size_t i = 0; i < m_.sizes(); ++i) {
            if (r_[i] == 0) {
                continue;
            }
            if (chosen == m_.sizes() || options_[i] < fewest) {
                chosen = i;
                fewest = options_[i];
                ties = 1;
            } else if (options_[i] == fewest && random_.below(++ties) == 0) {
                chosen = i;
            }
        }
        if (chosen == m_.sizes()) {
            return result::found;
        }
        if (fewest == 0) {
            return result::none;
        }
        --left_;
        if (left_ < 0 || ((left_ & 1023) == 0 && out_of_time())) {
            return result::out;
        }
        // Its patterns: those the plan cuts already first, then those whose other pieces have the
        // fewest patterns left, by a noisy key so that each restart tries them in another order.
        std::vector<std::pair<double, int>> tried;
        for (const use& u : of_[chosen]) {
            if (dead_[static_cast<std::size_t>(u.pattern)]) {
                continue;
            }
            double key = exact_value_noise * static_cast<double>(random_.below(1U << 20U)) /
                         static_cast<double>(1U << 20U);
            for (const auto& [i, count] : patterns_[static_cast<std::size_t>(u.pattern)]) {
                if (static_cast<std::size_t>(i) != chosen) {
                    key -= 1.0 / options_[static_cast<std::size_t>(i)];
                }
            }
            if (uses_[static_cast<std::size_t>(u.pattern)] > 0) {
                key -= exact_reuse_bonus;
            }
            tried.emplace_back(key, u.pattern);
        }
        std::ranges::sort(tried);
        const std::size_t siblings_mark = killed_.size();
        result outcome = result::none;
        for (const auto& [key, p] : tried) {
            if (dead_[static_cast<std::size_t>(p)]) {
                continue;
            }
            const std::size_t mark = killed_.size();
            cut(p);
            chosen_.push_back(p);
            ++uses_[static_cast<std::size_t>(p)];
            outcome = next();
            if (outcome == result::found) {
                return outcome;
            }
            chosen_.pop_back();
            --uses_[static_cast<std::size_t>(p)];
            uncut(p, mark);
            if (outcome == result::out) {
                break;
            }
            // No plan from here cuts p: its siblings need not try it either.
            kill(p);
            outcome = result::none;
        }
        revive_to(siblings_mark);
        return outcome;
    }

    void kill(int p)
    {
        dead_[static_cast<std::size_t>(p)] = true;
        for (const auto& [i, count] : patterns_[static_cast<std::size_t>(p)]) {
            --options_[static_cast<std::size_t>(i)];
        }
        killed_.push_back(p);
    }

    void revive_to(std::size_t mark)
    {
        while (killed_.size() > mark) {
            const int p = killed_.back();
            killed_.pop_back();
            dead_[static_cast<std::size_t>(p)] = false;
            for (const auto& [i, count] : patterns_[static_cast<std::size_t>(p)]) {
                ++options_[static_cast<std::size_t>(i)];
            }
        }
    }

    // Cuts a roll of pattern p: its pieces leave the demand, and every pattern that wants more
    // of them than is left is out.
    void cut(int p)
    {
        for (const auto& [i, count] : patterns_[static_cast<std::size_t>(p)]) {
            r_[static_cast<std::size_t>(i)] -= count;
        }
        for (const auto& [i, count] : patterns_[static_cast<std::size_t>(p)]) {
            for (const use& u : of_[static_cast<std::size_t>(i)]) {
                if (!dead_[static_cast<std::size_t>(u.pattern)] &&
                    u.count > r_[static_cast<std::size_t>(i)]) {
                    kill(u.pattern);
                }
            }
        }
    }

    void uncut(int p, std::size_t mark)
    {
        revive_to(mark);
        for (const auto& [i, count] : patterns_[static_cast<std::size_t>(p)]) {
            r_[static_cast<std::size_t>(i)] += count;
        }
    }

    const model& m_;
    const run_clock& clock_;
    double until_; // the clock's seconds at which the search gives up
    long long width_;
    std::vector<sparse_pattern> patterns_;
    std::vector<std::vector<use>> of_; // of_[i]: the patterns that cut size i
    std::vector<int> options_;         // of them, those not out
    std::vector<bool> dead_;
    std::vector<int> killed_; // the patterns out, in the order they went
    std::vector<int> r_;      // the demand left
    std::vector<int> chosen_; // the rolls cut so far
    std::vector<int> uses_;   // of them, those of each pattern
    random_bits random_{0};
    long left_ = 0; // the nodes left to this restart
};

} // namespace

std::optional<plan_rolls> exact_packing(const model& m, long nodes, double until,
                                        std::uint64_t seed, const run_clock& clock)
{
    if (m.stocks.size() != 1 || m.sizes() > most_exact_sizes) {
        return std::nullopt;
    }
    long long width = 0;
    for (std::size_t i = 0; i < m.sizes(); ++i) {
        width += static_cast<long long>(m.widths[i]) * m.demands[i];
    }
    const stock_roll& stock = m.stocks.front();
    const long long rolls = width / stock.capacity;
    if (width % stock.capacity != 0 || rolls > most_exact_rolls ||
        (stock.count && *stock.count < rolls)) {
        return std::nullopt;
    }
    exact_search search{m, until, clock};
    if (!search.list_patterns()) {
        return std::nullopt;
    }
    return search.run(nodes, seed);
}

} // namespace optimum
