// The clock of one solve.
#include "solve/clock.hpp"

#include <algorithm>

namespace optimum {

run_clock::run_clock(const solve_options& o) : options{o}, start_{std::chrono::steady_clock::now()}
{
}

double run_clock::seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool run_clock::must_stop() const
{
    return (options.stop != nullptr && *options.stop != 0) ||
           seconds() >= options.time_limit_seconds;
}

double run_clock::seconds_left() const
{
    return std::max(0.0, options.time_limit_seconds - seconds());
}

ending run_clock::stop_reason() const
{
    return options.stop != nullptr && *options.stop != 0 ? ending::interrupted : ending::time_limit;
}

void run_clock::report() const
{
    if (options.report_progress) {
        progress p = shown;
        p.pass = stats.passes;
        p.seconds = seconds();
        options.report_progress(p);
    }
}

} // namespace optimum
