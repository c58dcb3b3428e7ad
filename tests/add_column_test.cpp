#include "perfect_rolls.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct named_column_case {
    int index;
    const char* name;
};

void PrintTo(const named_column_case& c, std::ostream* os)
{
    *os << c.name;
}

class NamedColumn : public testing::TestWithParam<named_column_case> {};

// Names are cut to nine characters, so from column 100 on only two digits of the index remain.
INSTANTIATE_TEST_SUITE_P(
    Indices, NamedColumn,
    testing::Values(named_column_case{1, "rouleau1"}, named_column_case{5, "rouleau5"},
                    named_column_case{99, "rouleau99"}, named_column_case{100, "rouleau10"},
                    named_column_case{123, "rouleau12"}, named_column_case{1234, "rouleau12"}));

TEST_P(NamedColumn, IndexAndName)
{
    const auto [index, name] = GetParam();
    const problem_ptr lp = make_problem();
    int j = 0;
    for (int n = 1; n <= index; ++n) {
        j = add_column(lp.get(), 1.0F);
        ASSERT_EQ(j, n);
    }
    EXPECT_EQ(glp_get_num_cols(lp.get()), index);
    EXPECT_EQ(std::string{glp_get_col_name(lp.get(), j)}, name);
}

TEST(NamedColumnTest, NonNegativeContinuousWithItsCost)
{
    const problem_ptr lp = make_problem();
    ASSERT_EQ(add_column(lp.get(), 1.0F), 1);
    ASSERT_EQ(add_column(lp.get(), 7.0F), 2);
    for (const int j : {1, 2}) {
        EXPECT_EQ(glp_get_col_type(lp.get(), j), GLP_LO);
        EXPECT_EQ(glp_get_col_lb(lp.get(), j), 0.0);
        EXPECT_EQ(glp_get_col_kind(lp.get(), j), GLP_CV);
    }
    EXPECT_EQ(glp_get_obj_coef(lp.get(), 1), 1.0);
    EXPECT_EQ(glp_get_obj_coef(lp.get(), 2), 7.0);
}

} // namespace
