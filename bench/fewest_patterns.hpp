// The fewest distinct patterns of any plan of a given number of rolls, for orders small enough
// to list every pattern: what the benchmark holds the second phase's plans against.
#pragma once

#include "read/order.hpp"

namespace bench {

// The fewest distinct patterns among the plans of at most `rolls` rolls of the order's first
// stock, by an integer program over every pattern that fits the roll and cuts no size more often
// than it is ordered; -1 where the patterns are too many to list (over 5000) or GLPK does not
// prove its answer within 10 s.
int fewest_patterns(const optimum::order& o, long long rolls);

} // namespace bench
