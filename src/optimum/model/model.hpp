// The integer model the solver knows: stock rolls of one or more capacities, each with a cost and
// perhaps a count, and sizes of whole widths and demands. An order is turned into it once
// (to_model); the solver never sees a name, a decimal or a trim, and the kerf only within the
// widths, as the measure of a plan that cannot cut every piece and as what an offcut loses to the
// cut that parts it. Sizes of one width under different names are one size of the model: a
// pattern cuts widths, and which name a piece then carries is the plan's to tell
// (plan/order_plan.hpp), not a knife setting of its own.
#pragma once

#include "model/pattern.hpp"
#include "read/order.hpp"

#include <optional>
#include <vector>

namespace optimum {

// One stock width of the model.
struct stock_roll {
    int capacity = 0;         // W_s: the width a pattern may fill, 1 <= W_s
    long long cost = 1;       // c_s >= 0, a whole number: the cost of one roll
    std::optional<int> count; // U_s: the rolls there are, unlimited without
};

struct model {
    std::vector<stock_roll> stocks; // at least one
    // w_i >= 1, at most max_roll_width. A size wider than every stock's capacity is one that no
    // plan can cut: solve() leaves it out of every search and reports it uncovered.
    std::vector<int> widths;
    std::vector<int> demands; // d_i >= 1
    int max_pieces = 0;       // at most this many pieces in a pattern; 0 for no limit
    // The kerf k in units of width_unit, which every w_i above holds once: w_i - kerf is the
    // piece's own width, the measure of what a plan cuts where the stock cannot cut it all.
    int kerf = 0;
    // What one unit of the model's cost stands for in the order's own (in units of
    // 10^-order::cost_places): the costs are divided by their greatest common divisor, so that a
    // bound rounds up to the next cost a plan can have. 1 where every cost is 0.
    long long cost_unit = 1;
    // Likewise for the widths (order::width_unit): one unit of the model's widths is this many
    // of 10^-order::places. 1 where no width is given.
    long long width_unit = 1;
    // For each of the order's sizes, in its order, the model's size i that cuts it; empty for a
    // model not built from an order (its initializer lets such a model leave it out).
    // NOLINTNEXTLINE(readability-redundant-member-init)
    std::vector<int> size_of{};
    // The offcuts the shop keeps, in the model's units; 0 where it keeps none. A pattern's
    // leftover is its stock's capacity less its pieces' widths, the roll's
    // W - t - e - sum w - (n - 1) k up to its end trim: where it is at least keep_leftover, it
    // holds an offcut of that leftover less the kerf of the cut that parts it from the last piece.
    int keep_leftover = 0;

    [[nodiscard]] std::size_t sizes() const { return widths.size(); }
    [[nodiscard]] long long total_demand() const;
    // The width of all the pieces, sum_i w_i d_i: within the reader's limits at most 10^15.
    [[nodiscard]] long long total_width() const;
    // U_s, one per stock: the rolls there are, 0 for an unlimited stock (and then unused).
    [[nodiscard]] std::vector<int> stock_counts() const;
    // Every stock is unlimited and costs 1: the objective is the rolls, as for one roll width.
    [[nodiscard]] bool rolls_only() const;
    [[nodiscard]] bool keeps_offcuts() const { return keep_leftover > 0; }
    // The offcut that a roll of stock s cut to pattern a keeps, 0 for none: a is a pattern of s.
    [[nodiscard]] long long offcut(int s, const sparse_pattern& a) const;
    // Some stock is wide enough for a piece of size i.
    [[nodiscard]] bool fits_some_stock(std::size_t i) const;
};

// The model of an order, in its whole numbers. A pattern of n pieces fits a stock of width W when
// its widths and the n - 1 kerfs between them add up to at most W less the trims t at its start
// and e at its end, each of which takes its own saw cut:
//     sum_i w_i a_i + (n - 1) k <= W - t - e   <=>   sum_i (w_i + k) a_i <= W - t - e + k,
// so each piece is w_i + k wide in the model and each stock W - t - e + k, all divided by the
// greatest common divisor of the widths, kerf and trims (width_unit). The order's sizes of one
// width are one size, their demands added, at the place of the first of them:
//     d_i = sum of d_j over the order's sizes j of width w_i,
// so that the master has one row per width and a pattern one count per width: two patterns
// that differ only in which name a piece carries are one. A size holds nothing else the model
// needs (its name and the places of its width are the plan's), so the width alone decides. The
// costs are divided by their greatest common divisor (cost_unit), and the counts, the piece
// limit and the kerf kept. An order of the text formats without kerf, trim or piece limit is one
// unlimited stock of capacity W at cost 1 and the order's widths as they are. A keep of K makes
// the leftover L an offcut where L - k >= K, and also L > k where K is 0: in units of
// width_unit, which divides L and k, L >= ceil((k + K) / width_unit), or L >= k / width_unit + 1.
model to_model(const order& o);

} // namespace optimum
