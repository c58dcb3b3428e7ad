// Pricing: the bounded knapsack of one roll at the master's row duals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace optimum {

// A cutting pattern: a[i] pieces of size i from one roll.
using pattern = std::vector<int>;

// The best pattern at the duals y, and its worth y . a.
struct priced_pattern {
    pattern a;
    double value = 0.0;
};

// How a pricer finds its pattern. Every method finds a best one; they differ in speed, in memory
// and in which of several tied patterns they return.
enum class pricing_method {
    // The search below, within a budget of work of a fraction of the programme's, and the
    // programme when the search has not ended by then: the search's speed where it is fast (few
    // pieces to a roll), the programme's bounded time where the LP bound cannot prune (duals in
    // proportion to the widths and no pattern that fills the roll).
    automatic,
    // Depth first over the sizes by worth per unit of width, pruned by the LP (Dantzig) bound.
    branch_and_bound,
    // Over the capacity, O(W) per piece size after splitting each bound into powers of two. The
    // choices are kept one bit per capacity and piece while they fit in 32 MiB; past that the
    // sizes are halved, each half's pattern rebuilt on its share of the roll.
    dynamic_programme,
    // The programme halving down to single pieces whatever the memory: the path of the largest
    // orders, on orders small enough to check it by hand.
    halving_programme,
    // Over the patterns no other beats at less width, merged piece by piece.
    pareto_programme,
};

// Finds, for one roll of width W and the sizes' widths w, a pattern of greatest worth at given
// item values y:
//
//     maximise    sum_i y_i a_i
//     subject to  sum_i w_i a_i <= W
//                 0 <= a_i <= u_i, a_i integer
//
// exactly, up to the rounding of sums of doubles: no pattern is worth more than the one returned
// by over 1e-12 max(1, its worth). Sizes with y_i <= 0 or u_i <= 0 take no piece. Where several
// patterns tie, the same inputs always give the same one. It keeps its work space from one call
// to the next, so one pricer serves a whole run.
class knapsack_pricer {
public:
    // widths: w_i >= 1, each at most roll_width (std::invalid_argument otherwise); roll_width at
    // most 1,000,000.
    knapsack_pricer(int roll_width, std::vector<int> widths,
                    pricing_method method = pricing_method::automatic);

    // y and bounds have one entry per size (std::invalid_argument otherwise). The pattern has one
    // entry per size and fits the roll; its value is y . a, summed in the order of the sizes.
    priced_pattern best(const std::vector<double>& y, const std::vector<int>& bounds);

private:
    // A size that may take a piece at this call's duals.
    struct item {
        std::size_t size = 0; // its index among the widths
        int width = 0;
        int bound = 0;      // u_i, at most roll_width / width
        double value = 0.0; // y_i > 0
        double rate = 0.0;  // value / width
    };
    // A step of the programme: `count` pieces of one size at once, or any number of them for a
    // size whose bound the roll itself enforces (count 0).
    struct stage {
        std::size_t size = 0;
        int count = 0;
        int weight = 0;
        double value = 0.0;
    };
    struct step {
        std::size_t item = 0;
        int count = 0;
    };

    // The search from item `first` on, `room` of the roll left, the pieces so far worth `worth`.
    // Returns false when it ran out of its budget.
    bool search(std::size_t first, int room, double worth);
    // stages_ from items_: bounds split into powers of two, or with any_number a single stage for
    // a size whose bound the roll enforces.
    void make_stages(bool any_number);
    // The worth of items [first, end) in the LP relaxation with `room` left, plus `worth`.
    double lp_bound(std::size_t first, int room, double worth);
    // The programme over stages [first, last) and capacities 0..capacity, worth_ left holding the
    // best worth at each capacity; with `choices`, one row of bits per stage, set where it took.
    void run_stages(std::size_t first, std::size_t last, int capacity,
                    std::vector<double>& worth, std::uint64_t* choices) const;
    // Adds to a a best pattern of stages [first, last) that fits `capacity`.
    void rebuild(std::size_t first, std::size_t last, int capacity, pattern& a);

    // The Pareto programme over stages_ (all bounded); false when it would keep more than
    // `origin_limit` patterns.
    bool pareto(int capacity, pattern& a, long long work_limit, std::size_t origin_limit);

    struct state {
        int weight = 0;
        double value = 0.0;
        std::uint32_t origin = 0;
    };
    struct origin {
        std::uint32_t parent = 0;
        std::uint32_t stage = 0;
    };
    std::vector<state> front_, next_front_;
    std::vector<origin> origins_;
    std::vector<long long> weight_sums_;
    std::vector<double> value_sums_;

    int roll_width_;
    std::vector<int> widths_;
    pricing_method method_;
    std::size_t choice_bits_limit_;

    std::vector<item> items_;                // this call's, by rate for the search
    std::vector<int> narrowest_;             // the search: the least width of items [j, end)
    std::vector<step> path_;                 // the search: the pieces taken so far
    std::vector<step> found_path_;           // the search: the best pattern found so far
    double found_ = 0.0;                     // its worth
    long long steps_left_ = 0;               // the search's budget
    std::vector<stage> stages_;              // the programme's, in the order of the sizes
    std::vector<double> worth_;              // the programme's best worth at each capacity
    std::vector<std::uint64_t> choices_;     // the programme's choices kept whole
};

} // namespace optimum
