// Entry point of perfect_rolls_optimum. It takes no arguments and prints, on standard output:
//
//   the exact run, in the program's own formats: per pass "k=..", "z = ..; y1 = .. y4 = .." and
//   "a1 = ..; .. a4 = .." (the best pattern at that pass's duals), then the final
//   "z = ..; x1 = .. x4 = ..";
//   the bounds over all patterns: "relaxation ..", "whole_rolls ..", "patterns ..";
//   the plan of whole rolls: one "plan x = ..; a1 = ..; .. a4 = .." per pattern it uses.
//
// Everything is solved before anything is printed, so a failed solve leaves standard output
// empty: exit status 1 and one line on standard error, as when the output cannot be written.
#include "optimum.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void print_pattern(const pattern& a)
{
    std::printf("a1 = %d; a2 = %d; a3 = %d; a4 = %d\n", a[0], a[1], a[2], a[3]);
}

void print(const exact_run_result& run, const all_patterns_result& all)
{
    for (const exact_pass& pass : run.passes) {
        std::printf("k=%d\n", pass.k);
        std::printf("z = %g; y1 = %g; y2 = %g; y3 = %g; y4 = %g\n", pass.z, pass.y[0], pass.y[1],
                    pass.y[2], pass.y[3]);
        print_pattern(pass.best.a);
    }
    std::printf("z = %g; x1 = %g; x2 = %g; x3 = %g; x4 = %g\n", run.passes.back().z, run.x[0],
                run.x[1], run.x[2], run.x[3]);

    std::printf("relaxation %g\nwhole_rolls %g\npatterns %d\n", all.relaxation, all.whole_rolls,
                all.patterns);
    for (const plan_line& line : all.plan) {
        std::printf("plan x = %d; ", line.rolls);
        print_pattern(line.a);
    }
}

} // namespace

int main()
{
    try {
        // Declared before the problems, which live inside the two calls, so that the library
        // is released after them.
        const glpk_environment environment;
        const exact_run_result run = exact_run();
        const all_patterns_result all = over_all_patterns();
        print(run, all);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "perfect_rolls_optimum: %s\n", e.what());
        return 1;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "perfect_rolls_optimum: cannot write to standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return 1;
    }
    return 0;
}
