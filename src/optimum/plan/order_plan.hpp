// The plan turned back into the order's own terms: its sizes and stock by name and width as the
// order gave them, each pattern's pieces laid out along the roll, and the totals a shop checks.
// Every writer of a plan (the text report, JSON, CSV, the drawing) reads this, and none of them
// sees the model.
//
// The model cuts widths: the order's sizes of one width, under different names, are one size of
// it (model.hpp). The names come back here, by one rule: the plan's pieces of a width, taken
// line by line in the plan's order (most rolls first), go to the order's sizes of that width in
// the order's order, each size taking them until its demand is met before the next takes any;
// what is left once every demand of the width is met, the surplus, goes to the last of them, as
// a size's surplus is counted among its pieces made. A line thus says, for each width, how many
// pieces of each name its rolls give; a width of one size gives them all to it.
#pragma once

#include "model/model.hpp"
#include "read/order.hpp"
#include "solve/solution.hpp"

#include <optional>
#include <string>
#include <vector>

namespace optimum {

// One size of the order.
struct plan_size {
    std::string name;         // empty where the order names none
    std::string width;        // as the order gave it: "1234.5", "45"
    double width_value = 0.0; // the same, as a number in the order's unit
    long long ordered = 0;
    // over all the plan's rolls, by the rule above: at least `ordered` (partial: at most)
    long long made = 0;
    int cut_as = 0; // index into order_plan::widths: the width it is cut as
};

// One width that the patterns cut, a size of the model: one size of the order, or all the sizes
// that the order gives that width under different names.
struct plan_width {
    std::string width; // as the first of its sizes gave it
    double width_value = 0.0;
    std::vector<int> sizes; // indices into order_plan::sizes, in the order's order; at least one
};

// One stock width of the order.
struct plan_stock {
    std::string name; // empty where the order names none
    std::string width;
    double width_value = 0.0;
    std::string cost;               // per roll, as the order gave it (its width by default)
    std::optional<long long> count; // rolls there are, unlimited without
    long long rolls = 0;            // rolls the plan takes of it
    std::string total_cost;         // of those rolls
    // Where the end trim begins, W less it: the end of every offcut of this stock.
    std::string usable_end;
};

// A piece of a pattern along its roll: [start, end) from the roll's start, in the order's unit.
// The first piece starts where the start trim ends, with no kerf (the trim takes its own cut), and
// each next one a kerf after the end of the one before.
struct plan_cut {
    // Index into order_plan::sizes: the size this piece is on every roll of its pattern; -1 where
    // the pattern gives its width to several sizes (plan_pattern::given says how many of each).
    int size = 0;
    int width = 0; // index into order_plan::widths
    std::string start;
    std::string end;
    double start_value = 0.0;
    double end_value = 0.0;
};

// One line of the plan: `rolls` rolls of a stock, each cut alike.
struct plan_pattern {
    int stock = 0; // index into order_plan::stocks
    int rolls = 0;
    std::vector<std::pair<int, int>> counts; // (width, pieces of each roll) for the widths it cuts
    // (size, pieces over all its rolls) for the sizes it gives pieces to, by size: the names its
    // pieces carry, by the rule above.
    std::vector<std::pair<int, long long>> given;
    std::vector<plan_cut> cuts; // in order along the roll
    // With a keep, the offcut each roll keeps: from a kerf after the last piece's end, the cut
    // that parts them, to the end trim's start (the roll's width less the end trim, as a
    // position), where that is at least the keep long. Empty for none.
    std::string offcut;
    std::string offcut_start;
    std::string offcut_end;
    double offcut_value = 0.0;
    double offcut_start_value = 0.0;
    // What is left of each roll between its last piece and the end trim, W - trims - sum of the
    // widths - (n - 1) kerf for n pieces, less the offcut: the cut that parts it from the last
    // piece takes its kerf out of it, and without an offcut it is the whole of it; the end trim
    // takes its own. So trim + pieces + kerfs + offcut + waste + end trim = W.
    std::string waste;
    double waste_value = 0.0;
    double used_percent = 0.0; // of the roll's width in pieces
};

// Rolls of one stock that would hold the pieces a partial plan leaves of one size.
struct plan_more_rolls {
    int stock = 0; // index into order_plan::stocks
    long long rolls = 0;
    std::string cost; // of those rolls
};

// A size a partial plan leaves short: its pieces left, and the rolls of each stock that holds
// one, the least cost first; none where it fits no stock.
struct plan_uncovered {
    int size = 0; // index into order_plan::sizes
    long long left = 0;
    std::vector<plan_more_rolls> rolls;
};

struct order_plan {
    std::string name;     // the order file's name as given, "standard input" for -
    std::string job;      // the job's name, as a JSON order gives it; empty for none
    std::string unit;     // as the order gave it, empty for the text formats
    std::string kerf;     // "0" without one
    std::string trim;     // at each roll's start, "0" without one
    std::string end_trim; // at each roll's end, "0" without one
    double trim_value = 0.0;
    double end_trim_value = 0.0;
    std::string keep;   // the least offcut kept, as given; empty without one
    int max_pieces = 0; // 0 for no limit
    std::vector<plan_size> sizes;
    std::vector<plan_width> widths; // in the order of their first sizes
    std::vector<plan_stock> stocks;
    std::vector<plan_pattern> patterns; // most rolls first, as the solution has them

    // The solution's numbers in the order's terms. When the order is infeasible, lower_bound is
    // "none", and so is relaxation if even fractional rolls of the stock cannot cover it. An
    // empty relaxation: the run stopped before any master was solved, and has no plan to bound it.
    std::string relaxation; // of the cost, "452.25"
    bool relaxation_reached = false;
    // Where the relaxation was not reached: a proven lower bound on it, the relaxation then an
    // upper bound (if not empty). Empty where it was reached, and when the order is infeasible.
    std::string relaxation_at_least;
    // In the order's own terms: the costs of its stock, each roll's width where none is given
    // (so for the text formats, the width of the rolls cut).
    std::string lower_bound; // no plan costs less
    std::string cost;        // the best plan's; "0" without one
    long long whole_rolls = 0;
    std::string status; // "optimal", "not proven optimal" or "infeasible"
    std::string ended;  // "proven by the bound", ...
    bool has_plan = false;
    std::string total_waste;    // over all rolls: the sum of rolls times waste
    double waste_percent = 0.0; // of all the rolls' width
    // With a keep: the sum of rolls times offcut, its share of all the rolls' width, and the
    // offcuts kept, a roll each.
    std::string total_offcut;
    double offcut_percent = 0.0;
    long long offcuts = 0;
    // When the stock cannot cover the order: the plan above is the best within its counts, and
    // has_plan says there is one, however few pieces it cuts. The pieces it cuts and their width
    // against the order's, and whether it is proven to cut the most width and to cut those
    // pieces for the least cost; and each width it leaves short, named by the first of its sizes
    // that the rule of the names leaves short.
    bool partial = false;
    long long pieces_cut = 0;
    std::string width_cut;     // of the pieces cut, each its own width, in the order's unit
    std::string width_ordered; // of the order's pieces
    bool most_width_proven = false;
    bool least_cost_proven = false;
    std::vector<plan_uncovered> uncovered;
    // With a setup cost (the order's setup_cost, or --setup-cost): it as written, and the
    // plan's cost (its material) plus it per distinct pattern, with the places of the costs or
    // of the setup cost, whichever has more; "none" without a plan. Both empty without one.
    std::string setup_cost;
    std::string total_cost;
    // The reader's warnings, "NAME:LINE: what is odd", as the program prints them without its
    // own name: a web page's user sees no standard error.
    std::vector<std::string> warnings;

    // Some width is the order's under more than one name: the writers then say which names a
    // pattern's pieces carry.
    [[nodiscard]] bool shares_widths() const;
    // The sizes that pattern gives pieces of width w to, by the rule above, in the order's order.
    [[nodiscard]] std::vector<std::pair<int, long long>> given_of(const plan_pattern& pattern,
                                                                  int w) const;
};

// The trims as the text report writes them: the start trim alone where there is no end trim
// ("12"), else both as --trim takes them ("12:5").
std::string trim_text(const order_plan& p);

// A cost of model m, built by to_model from order o, in o's terms, with o's places ("859.53"): in
// rolls for the text formats.
std::string cost_in_order(long long model_cost, const order& o, const model& m);
// What one unit of the model's cost is in o's terms: 1 (a roll) for the text formats.
double cost_unit_in_order(const order& o, const model& m);
// A value of the relaxation (or a bound on it) of model m in o's terms, to 10 digits.
std::string relaxation_in_order(double value, const order& o, const model& m);

// The plan of solution s of model m, built by to_model from order o, in o's terms. `name` is
// the order file's name as the user gave it.
order_plan plan_in_order(const order& o, const model& m, const solution& s,
                         const std::string& name);

} // namespace optimum
