// The plan for other programs: one JSON document, or CSV with the summary in leading `#` lines
// and one row per line of the plan. Both are written from the plan in the order's terms alone;
// perfect_rolls_optimum(1) gives their schemas, whose version is plan_schema_version.
#pragma once

#include "plan/order_plan.hpp"

#include <string>

namespace optimum {

// Raised whenever a field is added, renamed or changes its meaning, in either format.
// 2: relaxation_at_least, null for an infeasible order's relaxation and bound, the order's "job".
// 3: the trims as two numbers, trim and end_trim; with a setup cost, setup_cost, material_cost
//    and total_cost; where the order gives one width under several names, each pattern's pieces
//    per size (JSON "sizes", CSV's last column but one) and a piece's size null (empty) where the
//    pattern gives its width to several sizes; an infeasible order's partial plan in the plan's
//    fields, "partial" and "uncovered"; with a keep, the order's "keep", each pattern's "offcut"
//    (CSV's last column) and the plan's offcuts, the waste then what is left but the offcuts.
// 4: where the order gave warnings, the reader's warnings (JSON "warnings", CSV "warning").
inline constexpr int plan_schema_version = 4;

// The plan as one JSON document, indented, ending in a line end. Text that is not valid UTF-8
// (a file name can be any bytes) has each bad byte replaced by U+FFFD.
std::string plan_json(const order_plan& p);

// The plan as CSV (RFC 4180 quoting, LF line ends): `# ` lines, each a CSV record whose first
// field names it, for the summary, the sizes and the stocks; then a header and one row per
// pattern.
std::string plan_csv(const order_plan& p);

} // namespace optimum
