// Repacking moves, and the search that packs a move's pieces again.
#include "solve/repacking.hpp"

#include "solve/tuning.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace optimum {

namespace {

struct roll {
    int stock = 0;
    std::vector<int> pieces; // sizes, widest first
    long long waste = 0;
};

// Packs pieces, widest first, into `rolls` rolls of width `capacity` and at most `limit` pieces
// each (0: any), with `slack` of waste among them in all; with `rest`, the pieces left once they
// are full make one roll more, if they fit one.
class packer {
public:
    packer(const model& m, long long capacity, std::vector<int> pieces)
        : m_{m}, capacity_{capacity}, pieces_{std::move(pieces)}, used_(pieces_.size(), false),
          suffix_(pieces_.size() + 1, 0)
    {
        for (std::size_t k = pieces_.size(); k > 0; --k) {
            suffix_[k - 1] = suffix_[k] + width(k - 1);
        }
    }

    // Whether a packing was found; then packed() holds its rolls.
    bool pack(int rolls, long long slack, bool rest)
    {
        rest_ = rest;
        nodes_ = 0;
        return next_roll(rolls, slack);
    }
    [[nodiscard]] const std::vector<std::vector<int>>& packed() const { return packed_; }

private:
    [[nodiscard]] long long width(std::size_t k) const
    {
        return m_.widths[static_cast<std::size_t>(pieces_[k])];
    }

    bool next_roll(int rolls, long long slack)
    {
        const auto first = std::ranges::find(used_, false);
        if (first == used_.end()) {
            return true;
        }
        if (rolls == 0) {
            return rest_ && rest_fits();
        }
        const auto k = static_cast<std::size_t>(first - used_.begin());
        used_[k] = true;
        packed_.push_back({pieces_[k]});
        if (extend(k + 1, capacity_ - width(k), rolls, slack)) {
            return true;
        }
        packed_.pop_back();
        used_[k] = false;
        return false;
    }

    // The roll being filled, packed_.back(), has `room` left; pieces from `from` on may join it.
    bool extend(std::size_t from, long long room, int rolls, long long slack)
    {
        if (++nodes_ > nodes_per_move) {
            return false;
        }
        const bool at_limit =
            m_.max_pieces > 0 && static_cast<int>(packed_.back().size()) == m_.max_pieces;
        if (at_limit || !any_fits(room)) {
            // Full as it can be: close it, if the waste is allowed.
            return room <= slack && next_roll(rolls - 1, slack - room);
        }
        long long tried = -1;
        for (std::size_t k = from; k < pieces_.size(); ++k) {
            if (suffix_[k] < room - slack) {
                return false; // the pieces left cannot fill it closely enough
            }
            if (used_[k] || width(k) > room || width(k) == tried) {
                continue;
            }
            tried = width(k); // an equal width after it would make the same rolls
            used_[k] = true;
            packed_.back().push_back(pieces_[k]);
            if (extend(k + 1, room - width(k), rolls, slack)) {
                return true;
            }
            packed_.back().pop_back();
            used_[k] = false;
            if (nodes_ > nodes_per_move) {
                return false;
            }
        }
        return false;
    }

    // Some piece left fits `room`: the narrowest does.
    [[nodiscard]] bool any_fits(long long room) const
    {
        for (std::size_t k = pieces_.size(); k > 0; --k) {
            if (!used_[k - 1]) {
                return width(k - 1) <= room;
            }
        }
        return false;
    }

    bool rest_fits()
    {
        std::vector<int> rest;
        long long used = 0;
        for (std::size_t k = 0; k < pieces_.size(); ++k) {
            if (!used_[k]) {
                rest.push_back(pieces_[k]);
                used += width(k);
            }
        }
        if (used > capacity_ ||
            (m_.max_pieces > 0 && static_cast<int>(rest.size()) > m_.max_pieces)) {
            return false;
        }
        packed_.push_back(std::move(rest));
        return true;
    }

    const model& m_;
    long long capacity_;
    std::vector<int> pieces_;
    std::vector<bool> used_;
    std::vector<long long> suffix_; // suffix_[k]: the width of pieces k on
    std::vector<std::vector<int>> packed_;
    bool rest_ = false;
    long nodes_ = 0;
};

} // namespace

plan_rolls repack(const model& m, const plan_rolls& plan, long long goal, long moves,
                  std::uint64_t seed, const run_clock& clock)
{
    long long count = 0;
    long long pieces_in_all = 0;
    long long cost = 0;
    for (const auto& [column, rolls] : plan) {
        count += rolls;
        for (const auto& [i, n] : column.second) {
            pieces_in_all += rolls * n;
        }
        cost += rolls * m.stocks[static_cast<std::size_t>(column.first)].cost;
    }
    if (count > most_repacked_rolls || pieces_in_all > most_repacked_pieces || cost <= goal) {
        return plan;
    }
    const auto wider = [&m](int a, int b) {
        const int wa = m.widths[static_cast<std::size_t>(a)];
        const int wb = m.widths[static_cast<std::size_t>(b)];
        return wa != wb ? wa > wb : a < b;
    };
    const auto make_roll = [&](int stock, std::vector<int> pieces) {
        std::ranges::sort(pieces, wider);
        long long waste = m.stocks[static_cast<std::size_t>(stock)].capacity;
        for (const int i : pieces) {
            waste -= m.widths[static_cast<std::size_t>(i)];
        }
        return roll{stock, std::move(pieces), waste};
    };
    std::vector<roll> rolls;
    for (const auto& [column, times] : plan) {
        std::vector<int> pieces;
        for (const auto& [i, n] : column.second) {
            pieces.insert(pieces.end(), static_cast<std::size_t>(n), i);
        }
        for (long long t = 0; t < times; ++t) {
            rolls.push_back(make_roll(column.first, pieces));
        }
    }

    // The fullest rolls of perfect packings leave waste in a few rolls (7 of 152 at most on the
    // benchmark's); of orders whose relaxation lies above the width bound, in most of them.
    const auto wasteful_rolls =
        std::ranges::count_if(rolls, [](const roll& r) { return r.waste > 0; });
    if (wasteful_rolls >
        most_wasteful_rolls + static_cast<long long>(rolls.size() / wasteful_rolls_per)) {
        return plan;
    }
    random_bits random{seed};
    const long long start_cost = cost;
    for (long move = 0; move < moves && cost > goal && !clock.must_stop(); ++move) {
        std::vector<std::size_t> wasteful;
        for (std::size_t r = 0; r < rolls.size(); ++r) {
            if (rolls[r].waste > 0) {
                wasteful.push_back(r);
            }
        }
        if (wasteful.empty()) {
            break;
        }
        const int stock = rolls[wasteful[random.below(wasteful.size())]].stock;
        std::erase_if(wasteful, [&](std::size_t r) { return rolls[r].stock != stock; });
        for (std::size_t k = wasteful.size(); k > 1; --k) {
            std::swap(wasteful[k - 1], wasteful[random.below(k)]);
        }
        const stock_roll& st = m.stocks[static_cast<std::size_t>(stock)];
        const bool free_one = move % 2 == 0 || wasteful.size() <= 2;
        std::vector<std::size_t> picked;
        long long waste = 0;
        std::size_t pool = 0;
        if (free_one) {
            for (const std::size_t r : wasteful) {
                if (waste >= st.capacity || pool > most_pool_pieces) {
                    break;
                }
                picked.push_back(r);
                waste += rolls[r].waste;
                pool += rolls[r].pieces.size();
            }
            if (waste < st.capacity || pool > most_pool_pieces) {
                continue; // the waste of this stock's rolls makes no roll within a move
            }
        } else {
            picked = {wasteful[0], wasteful[1]};
        }
        std::vector<bool> taken(rolls.size(), false);
        for (const std::size_t r : picked) {
            taken[r] = true;
        }
        std::vector<std::size_t> others;
        for (std::size_t r = 0; r < rolls.size(); ++r) {
            if (rolls[r].stock == stock && !taken[r]) {
                others.push_back(r);
            }
        }
        for (std::size_t drawn = 1 + random.below(most_drawn); drawn > 0 && !others.empty();
             --drawn) {
            const std::size_t k = random.below(others.size());
            picked.push_back(others[k]);
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(k));
        }
        std::vector<int> pieces;
        long long width = 0;
        for (const std::size_t r : picked) {
            pieces.insert(pieces.end(), rolls[r].pieces.begin(), rolls[r].pieces.end());
            width += st.capacity - rolls[r].waste;
        }
        if (pieces.size() > most_pool_pieces) {
            continue;
        }
        std::ranges::sort(pieces, wider);
        const int into = static_cast<int>(picked.size()) - 1;
        // Freeing a roll, the rolls may waste what the pieces leave of them; gathering, nothing.
        const long long slack = free_one ? (static_cast<long long>(into) * st.capacity) - width : 0;
        packer search{m, st.capacity, std::move(pieces)};
        if (slack < 0 || !search.pack(into, slack, !free_one)) {
            continue;
        }
        std::ranges::sort(picked, std::greater{});
        for (const std::size_t r : picked) {
            rolls[r] = std::move(rolls.back());
            rolls.pop_back();
        }
        // Gathering may pack them all into the rolls before the last, too.
        cost -= static_cast<long long>(picked.size() - search.packed().size()) * st.cost;
        for (const std::vector<int>& p : search.packed()) {
            rolls.push_back(make_roll(stock, p));
        }
    }
    if (cost == start_cost) {
        return plan;
    }
    plan_rolls repacked;
    for (roll& r : rolls) {
        std::ranges::sort(r.pieces);
        sparse_pattern a;
        for (const int i : r.pieces) {
            if (!a.empty() && a.back().first == i) {
                ++a.back().second;
            } else {
                a.emplace_back(i, 1);
            }
        }
        repacked[{r.stock, std::move(a)}] += 1;
    }
    return repacked;
}

} // namespace optimum
