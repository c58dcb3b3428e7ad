// Column generation priced with the master's real duals.
//
// Each pass solves the master over the patterns found so far, prices one roll at its duals with
// the bounded knapsack (pricing.hpp), and appends the best pattern while it is worth more than
// one roll. Every pass also gives a lower bound, whatever its duals (farley_bound), so a run cut
// short by the clock still proves something.
#include "column_generation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace optimum {

double farley_bound(const std::vector<int>& r, const std::vector<double>& y, double best_value)
{
    double ry = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        ry += r[i] * y[i];
    }
    return ry / std::max(1.0, best_value);
}

long long round_up_bound(double bound)
{
    return static_cast<long long>(std::ceil(bound - (1e-9 * std::max(1.0, bound))));
}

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

void run_clock::report(double z) const
{
    if (options.report_progress) {
        options.report_progress({stats.passes, z, lower_bound, best_rolls, seconds()});
    }
}

namespace {

// Adds the seconds of its own lifetime to a total, however the scope ends.
class stopwatch {
public:
    explicit stopwatch(double& total) : total_{total}, start_{std::chrono::steady_clock::now()} {}
    stopwatch(const stopwatch&) = delete;
    stopwatch& operator=(const stopwatch&) = delete;
    stopwatch(stopwatch&&) = delete;
    stopwatch& operator=(stopwatch&&) = delete;
    ~stopwatch()
    {
        total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    double& total_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

column_generation::column_generation(const order& o, run_clock& clock)
    : demands_{o.demands()}, master_{demands_}, pricer_{o.roll_width, o.widths()}, clock_{clock}
{
    for (std::size_t i = 0; i < o.sizes.size(); ++i) {
        pattern a(o.sizes.size(), 0);
        a[i] = std::min(o.roll_width / o.sizes[i].width, o.sizes[i].demand);
        master_.add_column(a);
        known_.insert(std::move(a));
    }
}

generation_result column_generation::run_root(std::vector<pass_record>* record)
{
    master_.set_demands(demands_);
    return passes(demands_, true, -1, record);
}

generation_result column_generation::run(const std::vector<int>& r, long long cut_off)
{
    master_.set_demands(r);
    return passes(r, false, cut_off, nullptr);
}

generation_result column_generation::passes(const std::vector<int>& r, bool root, long long cut_off,
                                            std::vector<pass_record>* record)
{
    generation_result result;
    for (;;) {
        {
            const stopwatch watch{clock_.stats.master_seconds};
            master_.solve();
        }
        ++clock_.stats.passes;
        result.z = master_.objective();
        std::vector<double> y = master_.duals();
        priced_pattern best;
        {
            const stopwatch watch{clock_.stats.pricing_seconds};
            best = pricer_.best(y, r);
        }
        const double bound = farley_bound(r, y, best.value);
        result.bound = std::max(result.bound, bound);
        if (root) {
            clock_.lower_bound = std::max(clock_.lower_bound, round_up_bound(result.bound));
        }
        result.converged = best.value <= 1.0 + improvement_tolerance;
        if (record != nullptr) {
            record->push_back({master_.columns(), result.z, y, best, bound});
        }
        clock_.report(result.z);
        if (result.converged) {
            return result;
        }
        if (known_.contains(best.a)) {
            // Worth more than 1 + improvement_tolerance by the knapsack, at most 1 + 1e-7 by the
            // simplex: only GLPK's rounding can say both, and another pass would change nothing.
            result.converged = true;
            return result;
        }
        if (!root) {
            const long long rounded = round_up_bound(result.bound);
            if (rounded >= cut_off || rounded >= round_up_bound(result.z)) {
                return result;
            }
        }
        if (clock_.must_stop()) {
            return result;
        }
        master_.add_column(best.a);
        known_.insert(std::move(best.a));
    }
}

} // namespace optimum
