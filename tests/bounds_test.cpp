#include "bounds.hpp"
#include "oracle.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BoundsOverAllPatterns, RelaxationAndWholeRolls)
{
    const pattern_bounds b = bounds_over_all_patterns();
    EXPECT_EQ(b.patterns, 37);
    EXPECT_NEAR(b.relaxation, 452.25, 1e-9);
    EXPECT_NEAR(b.relaxation, oracle::cover_optimum(oracle::all_patterns()), 1e-9);
    EXPECT_EQ(b.whole_rolls, 453.0);
}

} // namespace
