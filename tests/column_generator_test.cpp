#include "oracle.hpp"
#include "perfect_rolls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using oracle::pattern;

struct pricing_case {
    const char* name;
    oracle::prices prices;
    int value;                   // the relaxation's optimum, truncated
    std::vector<pattern> optima; // every integer optimum; empty when not listed here
};

// Besides the prices the master gives, cases where one width or the roll width decides the
// answer: a best pattern that fills the roll exactly, or one that would fit only if a width were
// one smaller (or the roll one wider), or a value that moves with a width.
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
        // The value is the relaxation's, 500/45 = 11.1 (10.9 were the width 46), not the integer
        // optimum 10.
        {"RelaxationNotInteger", {5, 0, 0, 0}, 11, {{2, 0, 0, 0}}},
        // 2 x 36 + 2 x 14 = 100 fills the roll: one more on either width, or one less on the
        // roll, and it no longer fits. 700/36 = 19.4 (20 were the width 35).
        {"FillsTheRoll", {0, 7, 0, 2}, 19, {{0, 2, 0, 2}}},
        // 45 + 4 x 14 = 101 would be worth 22 against 21 for seven pieces of width 14.
        {"Size1OneTooWide", {10, 0, 0, 3}, 22, {{0, 0, 0, 7}}},
        // 31 + 5 x 14 = 101 would be worth 29 against 28; 900/31 = 29.03 (30 were the width 30,
        // 28.1 the width 32).
        {"Size3OneTooWide", {0, 0, 9, 4}, 29, {{0, 0, 0, 7}}},
        // 300/14 = 21.4: 23 were the width 13, 20 the width 15.
        {"Size4Value", {0, 0, 0, 3}, 21, {{0, 0, 0, 7}}},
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
    const auto& y = c.prices;
    testing::internal::CaptureStdout();
    const pricing_result a = column_generator(y[0], y[1], y[2], y[3]);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(a[0], c.value);
    EXPECT_EQ(a[0], oracle::relaxation_value(y));
    const pattern counts{a[1], a[2], a[3], a[4]};
    EXPECT_TRUE(oracle::fits_roll(counts))
        << counts[0] << ", " << counts[1] << ", " << counts[2] << ", " << counts[3];
    EXPECT_EQ(oracle::value(y, counts), oracle::best_pattern_value(y));
    if (!c.optima.empty()) {
        EXPECT_NE(std::ranges::find(c.optima, counts), c.optima.end())
            << "not an optimum: " << counts[0] << ", " << counts[1] << ", " << counts[2] << ", "
            << counts[3];
    }

    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), "\na1 = %d; a2 = %d; a3 = %d; a4 = %d\n", a[1], a[2],
                  a[3], a[4]);
    EXPECT_NE(out.find(line.data()), std::string::npos) << out;
}

} // namespace
