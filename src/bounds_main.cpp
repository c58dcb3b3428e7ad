// Prints the bounds over every pattern, one per line, for the figure of a run:
//
//     relaxation 452.25
//     whole_rolls 453
//     patterns 37
//
// Exit status 0, or 1 with a line on standard error if a solve fails or the output is lost.
#include "bounds.hpp"
#include "glpk_support.hpp"

#include <cstdio>
#include <exception>

int main()
{
    try {
        const glpk_environment environment;
        const pattern_bounds b = bounds_over_all_patterns();
        std::printf("relaxation %g\nwhole_rolls %g\npatterns %d\n", b.relaxation, b.whole_rolls,
                    b.patterns);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "perfect_rolls_bounds: %s\n", e.what());
        return 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "perfect_rolls_bounds: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
