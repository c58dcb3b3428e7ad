// The clock of one solve: its time limit, its interrupt, the progress it shows, and where the
// time went. Every phase of the solve reads it.
#pragma once

#include "solve/options.hpp"
#include "solve/solution.hpp"

#include <chrono>

namespace optimum {

// The clock and the limits of one solve, and where its time went.
class run_clock {
public:
    explicit run_clock(const solve_options& options);
    [[nodiscard]] double seconds() const;
    // The time limit has passed, or an interrupt asked to stop.
    [[nodiscard]] bool must_stop() const;
    // Why must_stop() said so.
    [[nodiscard]] ending stop_reason() const;
    // Seconds to the time limit, 0 once it has passed.
    [[nodiscard]] double seconds_left() const;
    // Shows `shown`, with the pass count and the time, if the options ask for it.
    void report() const;
    progress shown; // what the search has to show: bounds, best plan, open nodes
    const solve_options& options;
    solve_stats stats;

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace optimum
