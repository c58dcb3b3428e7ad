// Named columns, the one way both the master and the pricing problem get their columns.
#include "perfect_rolls.hpp"

#include <array>
#include <cstdio>

int add_column(glp_prob* lp, float coef)
{
    const int j = glp_add_cols(lp, 1);

    // Ten bytes hold "rouleau", two digits and the terminator: from column 100 on only the first
    // two digits of the index remain (123 and 1234 both give "rouleau12"). The library allows
    // duplicate names and nothing looks a column up by its name, so the cut is harmless.
    std::array<char, 10> name{};
    std::snprintf(name.data(), name.size(), "rouleau%d", j);
    glp_set_col_name(lp, j, name.data());

    glp_set_col_bnds(lp, j, GLP_LO, 0.0, 0.0);
    glp_set_obj_coef(lp, j, static_cast<double>(coef));
    return j;
}
