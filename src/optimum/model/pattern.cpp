// A pattern's two forms and its worth.
#include "model/pattern.hpp"

namespace optimum {

pattern dense(const sparse_pattern& a, std::size_t sizes)
{
    pattern counts(sizes, 0);
    for (const auto& [i, n] : a) {
        counts[static_cast<std::size_t>(i)] = n;
    }
    return counts;
}

sparse_pattern sparse(const pattern& a)
{
    sparse_pattern pieces;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != 0) {
            pieces.emplace_back(static_cast<int>(i), a[i]);
        }
    }
    return pieces;
}

double worth(const std::vector<double>& y, const pattern& a)
{
    double v = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != 0) {
            v += y[i] * a[i];
        }
    }
    return v;
}

double worth(const std::vector<double>& y, const sparse_pattern& a)
{
    double v = 0.0;
    for (const auto& [i, n] : a) {
        v += y[static_cast<std::size_t>(i)] * n;
    }
    return v;
}

} // namespace optimum
