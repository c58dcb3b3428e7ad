// Repacking: a plan made cheaper a few of its rolls at a time, without the master.
//
// A move takes rolls S of one stock, of width C: some of those with waste and a few others drawn
// at random, and packs their pieces P again.
//   - Into |S| - 1 rolls, where w(P) <= (|S| - 1) C: a roll less.
//   - Or, taking two rolls of waste and the drawn ones, into |S| rolls of which all but the last
//     are full: the waste of the two gathers in one roll, and later moves need fewer rolls to
//     free one.
// The repacking is a depth-first search that fills one roll at a time, each started with the
// widest piece left, and closes a roll only when no piece left fits it (any packing of P can be
// made so by moving pieces into earlier rolls), within a budget of nodes per move. Orders whose
// optimum fills nearly every roll, as perfect packings do, reach their bound so from a plan of
// fullest rolls a roll or three above it, where the master's dives take seconds. A plan whose
// waste is spread over many rolls is left as it is: no move could gather enough of it.
#pragma once

#include "model/model.hpp"
#include "solve/clock.hpp"
#include "solve/plan_rolls.hpp"

#include <cstdint>

namespace optimum {

// Tries `moves` moves at most on `plan` (from the fixed sequence `seed` picks), stopping once a
// plan costs `goal` or less or the clock says to stop. Returns the cheapest plan found: `plan`
// itself if no move freed a roll, if it has more rolls or pieces than the limits above, or if
// more than 4 of its rolls and a tenth of them have waste.
plan_rolls repack(const model& m, const plan_rolls& plan, long long goal, long moves,
                  std::uint64_t seed, const run_clock& clock);

} // namespace optimum
