// A cutting pattern: the pieces of each size that one roll yields, as a count per size or as the
// sizes it cuts, and its worth at given prices. Every stage that holds patterns shares these.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace optimum {

// A cutting pattern: a[i] pieces of size i from one roll.
using pattern = std::vector<int>;

// A pattern as the master and the plans keep it: (size, pieces) pairs, pieces >= 1, by size.
using sparse_pattern = std::vector<std::pair<int, int>>;

// y . a, summed in the order of the sizes.
double worth(const std::vector<double>& y, const pattern& a);
double worth(const std::vector<double>& y, const sparse_pattern& a);

// The pattern's pieces as one count per size.
pattern dense(const sparse_pattern& a, std::size_t sizes);
// The sizes with pieces in a, and their counts.
sparse_pattern sparse(const pattern& a);

// The best pattern at the duals y, and its worth y . a.
struct priced_pattern {
    pattern a;
    double value = 0.0;
};

} // namespace optimum
