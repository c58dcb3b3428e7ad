// Which heuristics a solve runs, when, and with what budget: every tuning constant of the plan
// searches in one place, each with the reason for its value. The exact parts of the solve (the
// bound, the tree's decisions, the tolerances of GLPK's numbers) keep their constants beside the
// code they make exact.
//
// The solve (solver.cpp) runs, in order:
//   1. the greedy plan, always;
//   2. where only full rolls meet the width bound, a plan of them or the proof that there is none,
//      which raises the bound a roll, before the plans that would look for one in vain; on orders
//      of middling work, a plan of fullest rolls, repacked, first (perfect packings end here,
//      without the root), and the exact packing's first restart; then the complete search for a
//      plan of full rolls within a few nodes; then, on those orders, the rest of the fullest-roll
//      plans before the root, until a plan meets the bound, and the exact packing to its budget;
//      and where no plan meets it and no proof was found, the complete search to its budget;
//   3. the root's column generation, with the exchanges open for its first passes;
//   4. after it, the rest of the fullest-roll attempts, not repacked;
//   5. the dives, within their node budget, unless the plan already meets the root's bound;
//      then, on orders of one stock whose best plan is still above it, the search at the root's
//      duals (exact_packing.cpp), which finds a plan at the bound or raises the bound a roll;
//   6. with several stocks, the mix search: each mix of rolls of the least costs above the bound
//      solved as an order of its own;
//   7. the tree, until every node is closed or the clock stops it;
//   8. the second phase, for fewer patterns at no greater cost, and where the shop keeps offcuts,
//      for more offcut at no greater cost, then fewer patterns holding it.
#pragma once

#include <cstddef>

namespace optimum {

// --- The root's column generation (column_generation.cpp) ---

// The root opens the master's exchanges (dual-optimal inequalities, master.hpp) for its first
// passes, and a stock adds at a pass, beside its best pattern, the improving ones the pricer took
// for the best on its way to it, up to root_columns_per_pass patterns in all. On perfect packings
// of 400 to 600 pieces on rolls of 7500 to 20,000, whose roots take the most passes, the
// exchanges alone took 35% fewer passes and half the time, and with 3 columns a pass 65% fewer
// passes and a third of the time (docs/search.md); 5 took fewer passes still but no less time,
// as each pass's simplex has more columns to bring in.
inline constexpr int root_columns_per_pass = 3;

// Both only on orders of at least this many sizes. The roots of fewer (the mill's 12 sizes, the
// small orders above their bound's 3 to 5) take a few dozen passes and a millisecond, and have
// nothing to save: there the other columns only change where the searches after the root start
// from, which cost the mill's second phase 8% more time and a third of a pattern more a plan.
inline constexpr int root_least_sizes = 20;

// The exchanges only on orders of at most this many sizes. They enter the first solve's basis
// beside the patterns, and a root whose first columns are already optimal pays for them: on
// sizes each wider than half the roll, its one pass took twice the pivots and 4 times the time,
// growing with the square of the sizes (0.1 s more at 1000 sizes, 0.75 at 3000, 6 at 10^4). The
// orders whose roots they shorten have some hundreds (perfect packings of 400 to 600 pieces).
inline constexpr int root_most_exchanged_sizes = 2'000;

// --- Fullest rolls and repacking (plans.cpp, repacking.cpp) ---

// Plans of fullest rolls, in all, and of them before the root: each costs a knapsack per roll, a
// few ms on rolls of 5000 and 400 pieces.
inline constexpr int fullest_roll_attempts = 64;
inline constexpr int attempts_before_root = 8;

// Repacking moves per roll of a plan, before the root: perfect packings of 1000 pieces on rolls
// of 80,000 took up to 7.4, most orders far fewer. After the root the search leaves the plans to
// the dives, which measured better there on every class of the benchmark.
inline constexpr long moves_per_roll = 8;

// Sizes times the greedy plan's cost, at least and at most, of an order whose plans are looked
// for before the root. Below, the root takes a few ms, less than the plans (perfect packings of
// 200 pieces come to 10^4, the small orders above their bound to some 40); above, each roll of
// fullest rolls costs a knapsack over the sizes, and an attempt could take the time the root
// needs (perfect packings of 1000 pieces come to 2.5 10^5).
inline constexpr double least_work_before_root = 2e3;
inline constexpr double most_work_before_root = 1e6;

// Before the root a plan is repacked only if it costs at most this share of the width bound, and
// a roll of the dearest stock, above it (1/50: 2%): an order whose fullest rolls come no nearer
// has a relaxation above the width bound, which no repacking can meet.
inline constexpr long long near_width_bound_share = 50;

// --- The exact packings (exact_packing.cpp) ---

// Orders of more sizes or rolls than these are not searched for one: the patterns are listed
// over pairs of sizes, 2 10^6 of them at most, and the search's depth is the rolls.
inline constexpr std::size_t most_exact_sizes = 2'000;
inline constexpr long long most_exact_rolls = 2'000;

// The patterns listed, at most, some 80 bytes each: some 20,000 on the hardest perfect packings
// of 1002 pieces, 2,500 on triplets of 501; an order with more has pieces so narrow for its rolls
// that most of its plans' rolls would cut more than three.
inline constexpr std::size_t most_exact_patterns = 200'000;

// The complete search lists, for each size, the patterns that cut it and fill a roll, where they
// are at most this many: on the kin of the hardest perfect packings one roll above their bound,
// the sizes that decide have 2 each, and a size of their triples on rolls 10,000 wide has some
// hundreds to thousands, of 4 and 5 pieces. A size with more is not cut next by that search.
inline constexpr std::size_t most_patterns_of_a_size = 256;

// The nodes of that search: on those kin of 201 to 1002 pieces it proves there is no plan of full
// rolls in 1 to 20; on orders of triplets of 501 pieces, whose plan it may find, 8 10^6 nodes
// would take a quarter of the time left (1.2 to 1.7 10^6 nodes, 1.5 s of a 10 s limit) from the
// dives, which find it.
inline constexpr long full_roll_nodes = 100'000;

// Its nodes where it runs first, before the other plans before the root: the proofs on those kin
// take 1 to 20; an order whose search takes more, or whose plan it does not find in these, pays
// only its listing here and searches again, to full_roll_nodes, after those plans.
inline constexpr long full_roll_first_nodes = 1'000;

// The widths the sizes from each on fill, which prune that listing: (sizes + 1) (W + 1) bits at
// most, 32 MiB.
inline constexpr std::size_t most_reach_bits = std::size_t{1} << 28U;

// The search at the root's duals bounds what the sizes from each on are worth within each width:
// (sizes + 1) (W + 1) numbers at most, 32 MiB.
inline constexpr std::size_t most_value_cells = std::size_t{1} << 22U;

// The nodes of the search before the root, some 2 us each on 600 to 1002 sizes: the hardest
// perfect packings of 600 and 1002 pieces on rolls 10,000 wide took 1.7 10^4 to 5.9 10^6, so
// that an order with no such plan, or none the search finds, spends at most some 16 s here.
inline constexpr long exact_packing_nodes = 8'000'000;

// And at most this share of the time left to the run: on orders whose plan the search does not
// find and the dives do (one of 40 triplets of the benchmark), most of a 10 s limit is still
// theirs.
inline constexpr double exact_packing_time_share = 0.25;

// A restart's nodes are this many times the Luby sequence's term: on two of those orders of 1002
// pieces and two seeds, at a noise of 0.25, 3000 found all four within 6 s and 300 three in 20 s;
// at 0.1, 3000 and 10,000 found all six of three orders within 2.1 s.
inline constexpr long exact_restart_nodes = 3'000;

// Before the complete search's first few nodes, the search runs its first restart alone: the
// hardest perfect packings of 201 pieces, and those on rolls 80,000 wide, take fewer nodes than
// that, and need not list every pattern; those of 600 and 1002 on rolls 10,000 take more, and go on
// after the complete search, from the same start.
inline constexpr long exact_packing_first_nodes = exact_restart_nodes;

// The noise in the order in which a size's patterns are tried, against a preference of 1/n for
// cutting with it a size that n patterns left could cut: on three of those orders of 1002 pieces
// and two seeds, 0.1 found each within 1.3 s, 0.25 within 7 s, 0.5 and 1.0 only some of them in
// 20 s.
inline constexpr double exact_value_noise = 0.1;

// The preference for a pattern the plan already cuts, above any of those keys: on orders of
// triplets (501 pieces in some 170 widths) the plans came to 117 to 125 patterns, where without
// it they came to 151 to 158, and the search found each of four within 7.5 10^5 nodes, where
// without it one was not found in 8 10^6.
inline constexpr double exact_reuse_bonus = 2.0;

// Plans of more rolls or pieces than these are not repacked: each move looks over all the rolls,
// and the rolls are kept piece by piece.
inline constexpr long long most_repacked_rolls = 2'000;
inline constexpr long long most_repacked_pieces = 100'000;

// A plan is repacked only if at most this many of its rolls, and one in this many more, have
// waste: the fullest rolls of perfect packings leave waste in a few rolls (7 of 152 at most on
// the benchmark's), and no move could gather waste spread over many.
inline constexpr long long most_wasteful_rolls = 4;
inline constexpr std::size_t wasteful_rolls_per = 10;

// The pieces of one move, at most: the search is exponential in them, and a few rolls of 3 to 5
// pieces, as perfect packings cut, need some 20 to 40.
inline constexpr std::size_t most_pool_pieces = 64;

// The search's nodes per move: enough to pack 40 pieces of perfect packings again, most of the
// time at once, few enough that a move that cannot succeed costs well under a millisecond.
inline constexpr long nodes_per_move = 5000;

// Rolls drawn at random into a move besides those with waste, at most: 1 to 5. More make moves
// that succeed more often, and searches that run out of nodes more often.
inline constexpr std::size_t most_drawn = 5;

// --- The dives (dives.cpp) ---

// The dives' budget, in nodes: enough for the dives to find the exact plans that orders whose
// relaxation is their optimum need (a few hundred nodes on the benchmark's triplets), small
// enough that an order whose optimum lies above the bound, which no dive can prove, reaches the
// tree soon.
inline constexpr long dive_node_budget = 2000;

// A dive that fixes a roll of one column fixes with it a roll of every other column whose value
// in the relaxation is at least this, and whose pieces the order still wants.
inline constexpr double fix_together = 0.5;

// Branches one inside the other, at most: a dive fixes a roll per node, and an order of 10^4
// sizes could otherwise nest some 2 10^4 calls, more than the stack holds. Past it, only the
// dive in place goes on.
inline constexpr int largest_depth = 1000;

// --- The mix search (mixes.cpp) ---

// Costs searched, at most, from the bound up, and mixes of one cost: a joinery order of two board
// lengths has one to three mixes a cost near its bound; orders of many stocks have too many to
// prove any cost this way, and leave it to the tree.
inline constexpr int mix_levels = 4;
inline constexpr std::size_t mixes_per_level = 8;
// Solves of a mix in all, each an order of its own within this share of the time left: the mixes
// of shop orders are proven or cut in some ms, and a mix that takes long should not hold up the
// tree.
inline constexpr int most_mix_solves = 12;
inline constexpr double mix_solve_share = 1.0 / 64.0;

// --- The tree's pricing (pricing.cpp) ---

// A search for the best pattern that is not banned splits the box of patterns around each banned
// pattern it meets, and solves at most this many knapsacks in a call at a smoothed point, whose
// pattern only has to improve. Past that, most_worth is the upper bound of the boxes not yet
// solved, which keeps a bound taken at it sound. At the master's own duals, where no improving
// pattern means the node has converged, the search runs to its end (at most 1 + 2 m B knapsacks
// for B banned patterns): a node's bound is then its master's, not its parent's.
inline constexpr int most_ban_solves = 64;

// --- The second phase (fewer_patterns.cpp) ---

// The candidates of the whole order's problem beyond the plan's own patterns, at most: the
// integer program grows with them, and the columns of the last passes, which the master priced
// last, come first.
inline constexpr std::size_t second_phase_candidates = 20;

// Every pattern of an order is a candidate where they number at most this: a mill's order of a
// dozen widths and 4 reels a roll has some 200 to 500, and the problem over 2000 still solves a
// node in a few ms. Past it the candidates are the plan's patterns and the master's columns.
inline constexpr std::size_t second_phase_listed = 2000;

// The integer optimizer's work on the whole order, in nodes of its tree: a count, not a time, so
// that a run gives the same plan on every machine. Past it the best plan found stands.
inline constexpr int second_phase_nodes = 50;

// The nodes of the whole order's problem over every pattern, after the moves, where the patterns
// can be listed and the moves are tried.
inline constexpr int second_phase_listed_nodes = 200;

// Pattern combination: the plan's patterns taken together, at most (2 to 4, as KOMBI does), the
// nodes of each move's problem, and the moves in all. A move takes 1 to 2 ms, so that the moves
// of a mill's order (some 1500 for each plan of 15 patterns, taken together 2, 3 and 4 at a time)
// end within the phase's share of a limit of 60 s, and most of them by their count: 10 nodes a
// move found as many patterns fewer there as 50, in more moves.
inline constexpr std::size_t second_phase_combined = 4;
inline constexpr int second_phase_move_nodes = 10;
inline constexpr int second_phase_moves = 2000;

// The moves are tried only on plans of at most this many patterns, with at least 3 rolls to 2
// patterns on average: a mill's order cuts each of its patterns on several rolls (68 rolls in
// 14 patterns), and a small order of a few sizes ordered often on a few (8 rolls in 5 patterns,
// the fewest 3), and moves find patterns to merge; a plan of about a roll a pattern, as orders of
// many sizes of few pieces each have, has next to none to merge, and its pairs alone would number
// thousands.
inline constexpr std::size_t second_phase_most_combined = 30;
inline constexpr long long second_phase_rolls_per_two_patterns = 3;

// The share of the time limit the phase may take, at most, and never past the limit itself.
// Where the shop keeps offcuts, their search and the patterns' after it take another such
// share, so that the patterns' search before them is the one of an order that keeps none.
inline constexpr double second_phase_share = 0.1;

// --- The offcuts of the second phase, where the shop keeps them (fewer_patterns.cpp) ---

// The master's newest columns among the candidates of the whole order's offcut problem, beyond
// the plan's own patterns, at most; with them come every pattern where they are few enough to
// list, and each candidate's shortened patterns (a candidate less the fewest pieces of one size
// that leave an offcut), a few a candidate.
inline constexpr std::size_t offcut_candidates = 200;

// The integer optimizer's nodes on the whole order's offcut problem: a count, as above.
inline constexpr int offcut_nodes = 100;

// The offcut's moves: one, two or three of the plan's patterns at a time (one alone may gather
// the leftover of its own rolls into fewer of them), the nodes of each move and the moves in
// all, as pattern combination has them.
inline constexpr std::size_t offcut_combined = 3;
inline constexpr int offcut_move_nodes = 10;
inline constexpr int offcut_moves_count = 1000;

} // namespace optimum
