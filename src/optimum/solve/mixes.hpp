// The mix search: plans and proofs by the rolls of each stock. Where several stocks of different
// costs leave few mixes of rolls between the proven bound and the best plan, each mix of the
// least such cost is solved as an order of its own, the stock counts set to the mix: a plan of it
// is a plan of that cost, and where every mix of a cost is proven to have none, no plan costs
// that much, and the bound rises to the next cost a mix reaches. The tree's bounds on columns
// cannot see either: a joinery order's door stiles that only the long boards hold need 4 of the
// 6 there are, and the plan of 6 long boards and 28 short ones is found only with both counts
// set.
#pragma once

#include "solve/plan_costs.hpp"
#include "solve/search.hpp"

namespace optimum {

// Searches the mixes of the costs from `bound` up to the best plan's, cheapest first, within
// the budgets of tuning.hpp. Offers every plan it finds; returns the bound it proves, `bound` or
// more.
long long search_mixes(search_context& c, const plan_costs& costs, long long bound);

} // namespace optimum
