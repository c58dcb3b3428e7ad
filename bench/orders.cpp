#include "orders.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

namespace bench {

std::uint64_t random_stream::next()
{
    state_ += 0x9E3779B97F4A7C15U;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9U;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBU;
    return z ^ (z >> 31U);
}

int random_stream::uniform(int low, int high)
{
    const auto span = static_cast<std::uint64_t>(static_cast<long long>(high) - low) + 1U;
    // 2^64 mod span: draws below it are dropped, so that the draws kept are a whole number of
    // copies of [0, span) and each value is equally likely.
    const std::uint64_t reject_below =
        (std::numeric_limits<std::uint64_t>::max() - span + 1U) % span;
    std::uint64_t draw = next();
    while (draw < reject_below) {
        draw = next();
    }
    return static_cast<int>(static_cast<long long>(low) + static_cast<long long>(draw % span));
}

std::string recipe::name() const
{
    std::string widths = std::to_string(roll_width);
    for (const int w : other_widths) {
        widths += "+" + std::to_string(w);
    }
    return family + " n=" + std::to_string(pieces) + " W=" + widths + " [" +
           std::to_string(min_width) + "," + std::to_string(max_width) + "]";
}

std::uint64_t order_seed(const recipe& cell, int index)
{
    std::uint64_t hash = 0xCBF29CE484222325U;
    for (const char c : cell.name()) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3U;
    }
    // One step of the generator mixes the index into every bit of the seed.
    random_stream mix(hash ^ static_cast<std::uint64_t>(index));
    return mix.next();
}

std::vector<int> uniform_widths(random_stream& random, int n, int low, int high)
{
    std::vector<int> widths(static_cast<std::size_t>(n));
    for (int& w : widths) {
        w = random.uniform(low, high);
    }
    return widths;
}

std::vector<std::array<int, 3>> triplet_rolls(random_stream& random, int rolls)
{
    std::vector<std::array<int, 3>> triples(static_cast<std::size_t>(rolls));
    for (auto& t : triples) {
        const int first = random.uniform(380, 490);
        const int rest = triplet_roll_width - first;
        const int second = random.uniform(triplet_min_width, rest / 2);
        t = {first, second, rest - second};
    }
    return triples;
}

optimum::order merge_widths(int roll_width, const std::vector<int>& widths)
{
    optimum::order o;
    o.stocks.push_back({roll_width, 0, roll_width, 0, std::nullopt, ""});
    for (const int w : widths) {
        const auto same = std::ranges::find(o.sizes, w, &optimum::order_size::width);
        if (same != o.sizes.end()) {
            ++same->demand;
        } else {
            o.sizes.push_back({w, 1, "", 0});
        }
    }
    return o;
}

bench_order make_order(const recipe& cell, int index)
{
    random_stream random(order_seed(cell, index));
    bench_order made;
    if (cell.triplets) {
        const int rolls = cell.pieces / 3;
        for (const auto& t : triplet_rolls(random, rolls)) {
            made.widths.insert(made.widths.end(), t.begin(), t.end());
        }
        // Fisher-Yates, on the same stream.
        for (std::size_t i = made.widths.size(); i > 1; --i) {
            const auto j = static_cast<std::size_t>(random.uniform(0, static_cast<int>(i) - 1));
            std::swap(made.widths[i - 1], made.widths[j]);
        }
        made.known_optimum = rolls;
    } else {
        made.widths = uniform_widths(random, cell.pieces, cell.min_width, cell.max_width);
    }
    made.order = merge_widths(cell.roll_width, made.widths);
    for (const int w : cell.other_widths) {
        made.order.stocks.push_back({w, 0, w, 0, std::nullopt, ""});
    }
    return made;
}

std::vector<recipe> full_suite()
{
    std::vector<recipe> cells;
    for (const int n : {120, 250, 500, 1000}) {
        cells.push_back({"uniform", n, 150, 20, 100, false, 10, {}});
    }
    for (const int n : {60, 120, 249, 501}) {
        cells.push_back({"triplets",
                         n,
                         triplet_roll_width,
                         triplet_min_width,
                         triplet_max_width,
                         true,
                         10,
                         {}});
    }
    for (const int n : {50, 100, 200, 500}) {
        for (const int w : {100, 120, 150}) {
            for (const int low : {1, 20, 30}) {
                cells.push_back({"ncw", n, w, low, 100, false, 3, {}});
            }
        }
    }
    for (const int n : {100, 120}) {
        cells.push_back({"narrow", n, 1000, 150, 200, false, 10, {}});
    }
    cells.push_back({"wide", 200, 100'000, 20'000, 35'000, false, 10, {}});
    for (const int n : {100, 200, 400}) {
        cells.push_back({"stocks", n, 1000, 100, 400, false, 10, {800, 600}});
    }
    return cells;
}

std::vector<recipe> quick_suite()
{
    struct pick {
        std::string_view family;
        int pieces;
        int orders;
    };
    // ncw is taken at W = 100 alone: its three ranges of widths.
    constexpr std::array<pick, 6> picks{{{"uniform", 120, 2},
                                         {"triplets", 60, 2},
                                         {"ncw", 50, 1},
                                         {"narrow", 100, 1},
                                         {"wide", 200, 1},
                                         {"stocks", 100, 1}}};
    std::vector<recipe> cells;
    for (recipe cell : full_suite()) {
        for (const pick& p : picks) {
            if (cell.family == p.family && cell.pieces == p.pieces &&
                (cell.family != "ncw" || cell.roll_width == 100)) {
                cell.orders = p.orders;
                cells.push_back(cell);
            }
        }
    }
    return cells;
}

} // namespace bench
