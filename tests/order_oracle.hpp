// Answers for small orders worked out apart from the solver: every pattern listed, and the
// master over all of them solved with GLPK from a model built here.
#pragma once

#include <vector>

namespace order_oracle {

struct small_order {
    int roll_width = 0;
    std::vector<int> widths;
    std::vector<int> demands;
};

// Every non-empty pattern that fits the roll and cuts no size more often than it is ordered.
std::vector<std::vector<int>> all_patterns(const small_order& o);

// The master over all those patterns: with fractional rolls (the relaxation), and with whole
// rolls (the fewest rolls of any plan).
double relaxation(const small_order& o);
int fewest_rolls(const small_order& o);

} // namespace order_oracle
