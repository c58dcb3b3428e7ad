#include "perfect_rolls.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pattern = std::array<int, 4>;

struct pricing_case {
    const char* name;
    std::array<int, 4> prices;
    int value;                   // the relaxation's optimum, truncated
    std::vector<pattern> optima; // every integer optimum; empty when every pattern is one
};

std::vector<pricing_case> pricing_cases()
{
    return {
        // 100/14 = 7.14; seven pieces of width 14 are the only optimum.
        {"AllOnes", {1, 1, 1, 1}, 7, {{0, 0, 0, 7}}},
        // A price of 1 on a single size of width w gives floor(100/w).
        {"OnlySize1", {1, 0, 0, 0}, 2, {{2, 0, 0, 0}}},
        {"OnlySize2", {0, 1, 0, 0}, 2, {{0, 2, 0, 0}, {0, 2, 0, 1}, {0, 2, 0, 2}}},
        {"OnlySize3", {0, 0, 1, 0}, 3, {{0, 0, 3, 0}}},
        {"OnlySize4", {0, 0, 0, 1}, 7, {{0, 0, 0, 7}}},
        // 100/31 = 3.23.
        {"FirstThree", {1, 1, 1, 0}, 3, {{0, 0, 3, 0}, {0, 1, 2, 0}}},
        {"FirstTwo",
         {1, 1, 0, 0},
         2,
         {{2, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 1}, {0, 2, 0, 0}, {0, 2, 0, 1}, {0, 2, 0, 2}}},
        // Nothing is worth anything: the value that ends the run.
        {"AllZero", {0, 0, 0, 0}, 0, {}},
        // The value is the relaxation's, 500/45 = 11.1, not the integer optimum 10.
        {"RelaxationNotInteger", {5, 0, 0, 0}, 11, {{2, 0, 0, 0}}},
    };
}

void PrintTo(const pricing_case& c, std::ostream* os)
{
    *os << c.name;
}

class Pricing : public testing::TestWithParam<pricing_case> {};

INSTANTIATE_TEST_SUITE_P(Prices, Pricing, testing::ValuesIn(pricing_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(Pricing, ValueAndAnOptimalPatternThatIsPrinted)
{
    const auto& c = GetParam();
    testing::internal::CaptureStdout();
    const pricing_result a = column_generator(c.prices[0], c.prices[1], c.prices[2], c.prices[3]);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(a[0], c.value);
    const pattern counts{a[1], a[2], a[3], a[4]};
    EXPECT_TRUE(fits_roll(counts));
    if (!c.optima.empty()) {
        EXPECT_NE(std::find(c.optima.begin(), c.optima.end(), counts), c.optima.end())
            << "not an optimum: " << counts[0] << ", " << counts[1] << ", " << counts[2] << ", "
            << counts[3];
    }

    char line[64];
    std::snprintf(line, sizeof line, "\na1 = %d; a2 = %d; a3 = %d; a4 = %d\n", a[1], a[2], a[3],
                  a[4]);
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

} // namespace
