// Pricing: the bounded knapsack of one roll at the master's row duals, by a depth-first search
// with the LP bound, by a programme over the capacity, or by the one and then the other.
#include "pricing.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace optimum {

namespace {

// The search drops a branch whose LP bound is within this share of the best worth found: the
// bound has rounding errors of its own, and with duals in proportion to the widths every branch
// is bounded by the same worth, up to rounding, as the pattern that fills the roll.
constexpr double prune_tolerance = 1e-12;

// The programme keeps its choices whole up to 2^28 bits, 32 MiB; wider ones halve the sizes.
constexpr std::size_t choice_bits_limit = std::size_t{1} << 28;

// automatic: the search may take this many steps per cell of the programme (pieces times
// capacities) before the programme takes over, plus a floor for the smallest rolls. A step of the
// search costs a few times a cell, so the programme's time at most doubles where it takes over.
constexpr double search_steps_per_cell = 0.5;
constexpr long long search_steps_floor = 1000;

constexpr int bits_per_word = 64;

const double tune_search = std::getenv("TUNE_SEARCH") ? std::atof(std::getenv("TUNE_SEARCH")) : 0.5;
const double tune_pareto = std::getenv("TUNE_PARETO") ? std::atof(std::getenv("TUNE_PARETO")) : 1.0;

std::uint64_t bit(int c)
{
    return std::uint64_t{1} << static_cast<unsigned>(c % bits_per_word);
}

bool taken(const std::uint64_t* row, int c)
{
    return (row[c / bits_per_word] & bit(c)) != 0;
}

std::size_t words_for(int capacity)
{
    return static_cast<std::size_t>(capacity / bits_per_word) + 1;
}

// One stage of the programme on f[0..capacity]: `weight` at `value` once (going down, so that
// f[c - weight] is still the worth before the stage) or any number of times (going up).
template <bool any_number, bool keep>
void apply(double* f, int capacity, int weight, double value, std::uint64_t* row)
{
    const auto cell = [&](int c) {
        const double with = f[c - weight] + value;
        if (with > f[c]) {
            f[c] = with;
            if constexpr (keep) {
                row[c / bits_per_word] |= bit(c);
            }
        }
    };
    if constexpr (any_number) {
        for (int c = weight; c <= capacity; ++c) {
            cell(c);
        }
    } else {
        for (int c = capacity; c >= weight; --c) {
            cell(c);
        }
    }
}

} // namespace

knapsack_pricer::knapsack_pricer(int roll_width, std::vector<int> widths, pricing_method method)
    : roll_width_{roll_width}, widths_{std::move(widths)}, method_{method},
      choice_bits_limit_{method == pricing_method::halving_programme ? 0 : choice_bits_limit}
{
    if (roll_width_ < 1) {
        throw std::invalid_argument("knapsack_pricer: the roll width must be at least 1");
    }
    for (const int w : widths_) {
        if (w < 1 || w > roll_width_) {
            throw std::invalid_argument("knapsack_pricer: a width outside 1..roll width");
        }
    }
}

priced_pattern knapsack_pricer::best(const std::vector<double>& y, const std::vector<int>& bounds)
{
    if (y.size() != widths_.size() || bounds.size() != widths_.size()) {
        throw std::invalid_argument("knapsack_pricer: duals or bounds not one per size");
    }
    priced_pattern result;
    result.a.assign(widths_.size(), 0);

    items_.clear();
    long long total_width = 0;
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        const int bound = std::min(bounds[i], roll_width_ / widths_[i]);
        if (y[i] > 0.0 && bound > 0) {
            items_.push_back({i, widths_[i], bound, y[i], y[i] / widths_[i]});
            total_width += static_cast<long long>(bound) * widths_[i];
        }
    }

    if (total_width <= roll_width_) {
        // Every piece the bounds allow fits at once, and each is worth something.
        for (const item& it : items_) {
            result.a[it.size] = it.bound;
        }
    } else {
        const int capacity = roll_width_;
        // Best rate first; equal rates in the order of the sizes.
        std::ranges::stable_sort(items_, [](const item& p, const item& q) {
            return p.rate > q.rate;
        });
        double cells = 0.0;
        for (const item& it : items_) {
            if (it.bound == roll_width_ / it.width) {
                cells += capacity - it.width + 1;
            } else {
                int left = it.bound;
                for (int count = 1; left > 0; count *= 2) {
                    const int c = std::min(count, left);
                    cells += capacity - c * it.width + 1;
                    left -= c;
                }
            }
        }
        const bool automatic = method_ == pricing_method::automatic;
        path_.clear();
        found_path_.clear();
        found_ = 0.0;
        bool done = false;
        if (automatic || method_ == pricing_method::branch_and_bound) {
            narrowest_.assign(items_.size() + 1, std::numeric_limits<int>::max());
            for (std::size_t j = items_.size(); j-- > 0;) {
                narrowest_[j] = std::min(narrowest_[j + 1], items_[j].width);
            }
            steps_left_ = automatic ? static_cast<long long>(tune_search * cells) +
                                          search_steps_floor
                                    : std::numeric_limits<long long>::max();
            done = search(0, capacity, 0.0);
            if (done) {
                for (const step& s : found_path_) {
                    result.a[items_[s.item].size] = s.count;
                }
            }
        }
        if (!done && (automatic || method_ == pricing_method::pareto_programme)) {
            make_stages(false);
            done = pareto(capacity, result.a,
                          automatic ? static_cast<long long>(tune_pareto * cells)
                                    : std::numeric_limits<long long>::max(),
                          std::size_t{1} << 30);
        }
        if (!done) {
            make_stages(true);
            rebuild(0, stages_.size(), capacity, result.a);
        }
    }

    for (std::size_t i = 0; i < widths_.size(); ++i) {
        if (result.a[i] != 0) {
            result.value += y[i] * result.a[i];
        }
    }
    return result;
}

void knapsack_pricer::make_stages(bool any_number)
{
    stages_.clear();
    for (const item& it : items_) {
        if (any_number && it.bound == roll_width_ / it.width) {
            stages_.push_back({it.size, 0, it.width, it.value});
        } else {
            // Pieces 1, 2, 4, ... and the rest make every count up to the bound.
            int left = it.bound;
            for (int count = 1; left > 0; count *= 2) {
                const int c = std::min(count, left);
                stages_.push_back({it.size, c, c * it.width, c * it.value});
                left -= c;
            }
        }
    }
}

double knapsack_pricer::lp_bound(std::size_t first, int room, double worth)
{
    for (std::size_t j = first; j < items_.size(); ++j) {
        --steps_left_;
        const item& it = items_[j];
        const long long all = static_cast<long long>(it.bound) * it.width;
        if (all > room) {
            return worth + room * it.rate;
        }
        room -= static_cast<int>(all);
        worth += it.bound * it.value;
    }
    return worth;
}

bool knapsack_pricer::search(std::size_t first, int room, double worth)
{
    if (worth > found_) {
        found_ = worth;
        found_path_ = path_;
    }
    const auto beaten = [this](double bound) {
        return bound <= found_ + prune_tolerance * std::max(1.0, found_);
    };
    // Each pattern is reached once: by the first item, from `first` on, of which it takes a piece.
    for (std::size_t j = first; j < items_.size(); ++j) {
        if (--steps_left_ < 0) {
            return false;
        }
        const item& it = items_[j];
        // Items from j on have no better rate, and none of them fits in less than narrowest_[j].
        if (room < narrowest_[j] || beaten(worth + room * it.rate)) {
            return true;
        }
        if (beaten(lp_bound(j, room, worth))) {
            return true;
        }
        if (it.width > room) {
            continue;
        }
        for (int count = std::min(it.bound, room / it.width); count >= 1; --count) {
            path_.push_back({j, count});
            const bool ended = search(j + 1, room - count * it.width, worth + count * it.value);
            path_.pop_back();
            if (!ended) {
                return false;
            }
        }
    }
    return true;
}

void knapsack_pricer::run_stages(std::size_t first, std::size_t last, int capacity,
                                 std::vector<double>& worth, std::uint64_t* choices) const
{
    worth.assign(static_cast<std::size_t>(capacity) + 1, 0.0);
    const std::size_t words = words_for(capacity);
    for (std::size_t s = first; s < last; ++s) {
        const stage& st = stages_[s];
        if (st.weight > capacity) {
            continue;
        }
        double* const f = worth.data();
        if (choices == nullptr) {
            if (st.count == 0) {
                apply<true, false>(f, capacity, st.weight, st.value, nullptr);
            } else {
                apply<false, false>(f, capacity, st.weight, st.value, nullptr);
            }
        } else {
            std::uint64_t* const row = choices + (s - first) * words;
            if (st.count == 0) {
                apply<true, true>(f, capacity, st.weight, st.value, row);
            } else {
                apply<false, true>(f, capacity, st.weight, st.value, row);
            }
        }
    }
}

void knapsack_pricer::rebuild(std::size_t first, std::size_t last, int capacity, pattern& a)
{
    if (first == last) {
        return;
    }
    const std::size_t words = words_for(capacity);
    if (last - first == 1 || (last - first) * words * bits_per_word <= choice_bits_limit_) {
        choices_.assign((last - first) * words, 0);
        run_stages(first, last, capacity, worth_, choices_.data());
        // Back from the last stage: a set bit at c says the stage took its pieces there.
        int c = capacity;
        for (std::size_t s = last; s-- > first;) {
            const stage& st = stages_[s];
            const std::uint64_t* const row = choices_.data() + (s - first) * words;
            if (st.count == 0) {
                while (taken(row, c)) {
                    ++a[st.size];
                    c -= st.weight;
                }
            } else if (taken(row, c)) {
                a[st.size] += st.count;
                c -= st.weight;
            }
        }
        return;
    }
    // The best worth of each half at every capacity, and the best way to share the roll between
    // the halves; each half is then rebuilt on its share, where its programme gives the same
    // worths, computed the same way.
    const std::size_t middle = first + (last - first) / 2;
    int share = 0;
    {
        std::vector<double> low;
        std::vector<double> high;
        run_stages(first, middle, capacity, low, nullptr);
        run_stages(middle, last, capacity, high, nullptr);
        double most = -1.0;
        for (int c = 0; c <= capacity; ++c) {
            const double both = low[static_cast<std::size_t>(c)] +
                                high[static_cast<std::size_t>(capacity - c)];
            if (both > most) {
                most = both;
                share = c;
            }
        }
    }
    rebuild(first, middle, share, a);
    rebuild(middle, last, capacity - share, a);
}

bool knapsack_pricer::pareto(int capacity, pattern& a, long long work_limit,
                             std::size_t origin_limit)
{
    const std::size_t n_stages = stages_.size();
    weight_sums_.assign(n_stages + 1, 0);
    value_sums_.assign(n_stages + 1, 0.0);
    for (std::size_t s = 0; s < n_stages; ++s) {
        weight_sums_[s + 1] = weight_sums_[s] + stages_[s].weight;
        value_sums_[s + 1] = value_sums_[s] + stages_[s].value;
    }
    // The bound's sums of values lose up to a few ulps of the whole sum.
    const double slack = 1e-15 * value_sums_[n_stages];

    front_.assign(1, state{0, 0.0, 0});
    origins_.assign(1, origin{});
    double found = found_;
    std::uint32_t found_origin = 0;
    long long work = 0;
    for (std::size_t s = 0; s < n_stages && !front_.empty(); ++s) {
        const stage& st = stages_[s];
        const std::size_t rest = s + 1;
        next_front_.clear();
        const std::size_t n = front_.size();
        work += static_cast<long long>(n);
        if (work > work_limit) {
            return false;
        }
        // The LP bound of the stages after s: stages rest..critical-1 whole, a share of critical.
        std::size_t critical = n_stages;
        const auto bound = [&](int w, double v) {
            const long long reach = weight_sums_[rest] + (capacity - w);
            while (critical > rest && weight_sums_[critical] > reach) {
                --critical;
            }
            double b = v + (value_sums_[critical] - value_sums_[rest]);
            if (critical < n_stages) {
                b += static_cast<double>(reach - weight_sums_[critical]) * stages_[critical].value /
                     stages_[critical].weight;
            }
            return b + slack;
        };
        const auto beaten = [&](double b) {
            return b <= found + prune_tolerance * std::max(1.0, found);
        };
        std::size_t i = 0;
        std::size_t j = 0;
        double top = -1.0;
        while (true) {
            const bool shift = j < n && front_[j].weight + st.weight <= capacity;
            if (!shift && i == n) {
                break;
            }
            bool take_shift = shift;
            if (shift && i < n) {
                const int sw = front_[j].weight + st.weight;
                const double sv = front_[j].value + st.value;
                take_shift =
                    sw < front_[i].weight || (sw == front_[i].weight && sv > front_[i].value);
            }
            state next = take_shift ? state{front_[j].weight + st.weight,
                                            front_[j].value + st.value, front_[j].origin}
                                    : front_[i];
            take_shift ? ++j : ++i;
            if (next.value <= top) {
                continue; // a state of less width is worth as much
            }
            top = next.value;
            if (take_shift) {
                origins_.push_back({next.origin, static_cast<std::uint32_t>(s)});
                next.origin = static_cast<std::uint32_t>(origins_.size() - 1);
                if (next.value > found) {
                    found = next.value;
                    found_origin = next.origin;
                }
            }
            if (!beaten(bound(next.weight, next.value))) {
                next_front_.push_back(next);
            }
        }
        if (origins_.size() > origin_limit) {
            return false;
        }
        front_.swap(next_front_);
    }
    if (found_origin == 0) {
        for (const step& s : found_path_) {
            a[items_[s.item].size] = s.count;
        }
    }
    for (std::uint32_t id = found_origin; id != 0; id = origins_[id].parent) {
        const stage& st = stages_[origins_[id].stage];
        a[st.size] += st.count;
    }
    return true;
}

} // namespace optimum
