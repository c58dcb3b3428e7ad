// The built-in run's report, in the program's own formats.
#include "textbook/textbook.hpp"

namespace optimum::textbook {

namespace {

void print_textbook_pattern(std::FILE* out, const pattern& a)
{
    std::fprintf(out, "a1 = %d; a2 = %d; a3 = %d; a4 = %d\n", a[0], a[1], a[2], a[3]);
}

} // namespace

// Needs at least one pass in run, since the closing z is read from passes.back().
void print_textbook(std::FILE* out, const exact_run_result& run, const all_patterns_result& all)
{
    for (const exact_pass& pass : run.passes) {
        std::fprintf(out, "k=%d\n", pass.k);
        std::fprintf(out, "z = %g; y1 = %g; y2 = %g; y3 = %g; y4 = %g\n", pass.z, pass.y[0],
                     pass.y[1], pass.y[2], pass.y[3]);
        // The last pass prints its pattern too, although the run ended there without appending it
        // as column k + 1.
        print_textbook_pattern(out, pass.best.a);
    }
    // These x cover the single-piece columns alone, so they can sum to less than z: appended
    // columns carry the rest.
    std::fprintf(out, "z = %g; x1 = %g; x2 = %g; x3 = %g; x4 = %g\n", run.passes.back().z, run.x[0],
                 run.x[1], run.x[2], run.x[3]);

    std::fprintf(out, "relaxation %g\nwhole_rolls %d\npatterns %d\n", all.relaxation,
                 all.whole_rolls, all.patterns);
    // Patterns cut zero times were left out of the plan, and the counts printed here add up to
    // whole_rolls.
    for (const plan_line& line : all.plan) {
        std::fprintf(out, "plan x = %d; ", line.rolls);
        print_textbook_pattern(out, line.a);
    }
}

} // namespace optimum::textbook
