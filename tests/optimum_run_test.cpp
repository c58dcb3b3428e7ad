// perfect_rolls_optimum through its real binary: the lines it prints, its exit status when a solve
// fails or its output is lost, and its plan as docs/method.md shows it.
#include "oracle.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct plan_line {
    int rolls = 0;
    oracle::pattern a{};
};

// The companion's output: the run in the program's formats, then three bound lines and the plan,
// with nothing else.
struct optimum_report {
    run_report run;
    std::string relaxation;
    std::string whole_rolls;
    std::string patterns;
    std::vector<plan_line> plan;
    std::vector<std::string> unexpected; // lines in none of the formats, or out of their place
};

optimum_report parse_optimum(const std::string& out)
{
    static const std::regex run_re{
        R"(k=\d+|z = \S+; y1 = \S+; y2 = \S+; y3 = \S+; y4 = \S+|)"
        R"(a1 = -?\d+; a2 = -?\d+; a3 = -?\d+; a4 = -?\d+|z = \S+; x1 = \S+; x2 = \S+; x3 = \S+; x4 = \S+)"};
    static const std::regex plan_re{
        R"(plan x = (-?\d+); a1 = (-?\d+); a2 = (-?\d+); a3 = (-?\d+); a4 = (-?\d+))"};
    const std::vector<std::string> bound_names{"relaxation", "whole_rolls", "patterns"};

    optimum_report report;
    report.run = parse_report(out);
    std::vector<std::string*> bounds{&report.relaxation, &report.whole_rolls, &report.patterns};
    std::size_t next_bound = 0;
    std::istringstream in{out};
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (next_bound == 0 && std::regex_match(line, run_re)) {
            continue;
        }
        if (next_bound < bound_names.size()) {
            const std::string name = bound_names[next_bound] + " ";
            if (line.starts_with(name) && line.size() > name.size()) {
                *bounds[next_bound++] = line.substr(name.size());
                continue;
            }
        } else if (std::regex_match(line, m, plan_re)) {
            report.plan.push_back(
                {std::stoi(m[1]),
                 {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])}});
            continue;
        }
        report.unexpected.push_back(line);
    }
    return report;
}

const program_run& healthy_run()
{
    static const program_run run = run_command({OPTIMUM_BINARY});
    return run;
}

const optimum_report& healthy_report()
{
    static const optimum_report report = parse_optimum(healthy_run().out);
    return report;
}

TEST(Optimum, PrintsTheExactRunTheBoundsAndThePlanAndNothingElse)
{
    EXPECT_EQ(healthy_run().exit_status, 0);
    EXPECT_EQ(healthy_run().err, "");
    const optimum_report& report = healthy_report();
    EXPECT_TRUE(report.unexpected.empty()) << report.unexpected.front();
    EXPECT_TRUE(report.run.stray_lines.empty()) << report.run.stray_lines.front();

    const auto& passes = report.run.passes;
    ASSERT_FALSE(passes.empty()) << healthy_run().out;
    for (std::size_t n = 0; n < passes.size(); ++n) {
        EXPECT_EQ(passes[n].k_line, "k=" + std::to_string(n + 4));
        // GLPK's messages are off.
        EXPECT_FALSE(passes[n].library_lines_before_z);
        EXPECT_FALSE(passes[n].library_lines_before_a);
    }
    EXPECT_EQ(report.run.final_line.rfind("z = " + passes.back().z_text + "; x1 = ", 0), 0U)
        << report.run.final_line;

    EXPECT_EQ(report.relaxation, "452.25");
    EXPECT_EQ(report.whole_rolls, "453");
    EXPECT_EQ(report.patterns, "37");
    int rolls = 0;
    for (const plan_line& line : report.plan) {
        rolls += line.rolls;
    }
    EXPECT_FALSE(report.plan.empty());
    EXPECT_EQ(std::to_string(rolls), report.whole_rolls);
}

// What the binary prints, value by value, to the printed precision (%g: six significant digits):
// each pass's y is an optimal dual solution of that pass's master, over the single-piece patterns
// and those printed before it (y >= 0, no column worth more than 1, d . y = z = the master's
// optimum), and the final x1 to x4 are rolls of an optimal solution of the last master. Where
// the master has several optima, any one passes.
TEST(Optimum, PrintsDualsAndValuesThatSolveEachPassMaster)
{
    const auto& passes = healthy_report().run.passes;
    ASSERT_FALSE(passes.empty());
    constexpr double printed = 1e-5; // relative precision of six significant digits
    std::vector<oracle::pattern> found;
    for (const pass_report& pass : passes) {
        SCOPED_TRACE(pass.k_line);
        const double z = oracle::cover_optimum(found);
        EXPECT_NEAR(pass.z, z, printed * z);
        double dy = 0.0;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_GE(pass.y[i], 0.0) << "y" << i + 1;
            EXPECT_LE(pass.y[i], 1.0 + printed) << "y" << i + 1 << ", the single-piece column";
            dy += oracle::demand[i] * pass.y[i];
        }
        for (const oracle::pattern& a : found) {
            EXPECT_LE(oracle::value(pass.y, a), 1.0 + printed);
        }
        EXPECT_NEAR(dy, z, printed * z);
        if (&pass != &passes.back()) {
            found.push_back(pass.pattern);
        }
    }
    const std::string& final_line = healthy_report().run.final_line;
    static const std::regex x_re{R"(z = \S+; x1 = (\S+); x2 = (\S+); x3 = (\S+); x4 = (\S+))"};
    std::smatch m;
    ASSERT_TRUE(std::regex_match(final_line, m, x_re)) << final_line;
    const oracle::duals x{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    const double z = oracle::cover_optimum(found);
    EXPECT_NEAR(oracle::cover_optimum_with(found, x), z, printed * z)
        << "x1 to x4 are no part of an optimal solution of the last master";
}

struct optimum_fault_case {
    const char* name;
    const char* call;      // the solver call disturbed
    int (*at)(int passes); // which of its calls, given the healthy run's number of passes
    const char* mode;      // see fault_shim.c
    const char* problem;
};

void PrintTo(const optimum_fault_case& c, std::ostream* os)
{
    *os << c.name;
}

// Each pass of the exact run calls glp_simplex on the master and then on the knapsack, and
// glp_intopt on the knapsack; the master over all patterns is then solved by each once more.
std::vector<optimum_fault_case> optimum_fault_cases()
{
    return {
        {"MasterFirstPass", "glp_simplex", [](int) { return 1; }, "fail", "master"},
        {"MasterLastPass", "glp_simplex", [](int p) { return (2 * p) - 1; }, "feas", "master"},
        {"PricingRelaxation", "glp_simplex", [](int) { return 2; }, "itlim", "pricing"},
        {"PricingInteger", "glp_intopt", [](int) { return 2; }, "fail", "pricing"},
        {"PricingIntegerLastPass", "glp_intopt", [](int p) { return p; }, "feas", "pricing"},
        {"AllPatternsRelaxation", "glp_simplex", [](int p) { return (2 * p) + 1; }, "fail",
         "all-patterns"},
        {"AllPatternsWholeRolls", "glp_intopt", [](int p) { return p + 1; }, "fail",
         "all-patterns"},
        {"AllPatternsWholeRollsOnlyFeasible", "glp_intopt", [](int p) { return p + 1; }, "feas",
         "all-patterns"},
    };
}

class OptimumSolverFailure : public testing::TestWithParam<optimum_fault_case> {};

INSTANTIATE_TEST_SUITE_P(Faults, OptimumSolverFailure, testing::ValuesIn(optimum_fault_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

// Everything is solved before anything is printed: a failed solve leaves standard output empty,
// so no partial run or plan can pass for a whole one.
TEST_P(OptimumSolverFailure, EndsWithStatusOneOneErrorLineAndNoOutput)
{
    const auto& c = GetParam();
    const int passes = static_cast<int>(healthy_report().run.passes.size());
    ASSERT_GT(passes, 0);
    const program_run run =
        run_command({OPTIMUM_BINARY}, {.env = fault_env(c.call, c.at(passes), c.mode)});
    EXPECT_EQ(run.exit_status, 1);
    const std::string prefix =
        std::string{"perfect_rolls_optimum: "} + c.problem + " problem: " + c.call + " returned ";
    EXPECT_EQ(run.err.rfind(prefix, 0), 0U) << run.err;
    EXPECT_NE(run.err.find(" with solution status "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(OptimumLostOutput, FullDeviceEndsWithStatusOneAndOneErrorLine)
{
    const program_run run = run_command({OPTIMUM_BINARY}, {.stdout_path = "/dev/full"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              "perfect_rolls_optimum: cannot write to standard output: No space left on device\n");
}

// The method page's plan, as markdown, from the companion's plan lines and the oracle's widths and
// demands: one row per pattern (rolls, pattern, width used, waste per roll), then the pieces cut
// against those ordered, and the total waste.
std::string plan_markdown(const std::vector<plan_line>& plan)
{
    std::ostringstream md;
    md << "| rolls | pattern (a1, a2, a3, a4) | width used | waste per roll |\n"
       << "|------:|--------------------------|-----------:|---------------:|\n";
    std::array<int, 4> cut{};
    int rolls = 0;
    int waste = 0;
    for (const plan_line& line : plan) {
        const int used = oracle::width_used(line.a);
        md << "| " << line.rolls << " | (" << line.a[0] << ", " << line.a[1] << ", " << line.a[2]
           << ", " << line.a[3] << ") | " << used << " | " << oracle::roll_width - used << " |\n";
        rolls += line.rolls;
        waste += line.rolls * (oracle::roll_width - used);
        for (std::size_t i = 0; i < 4; ++i) {
            cut[i] += line.rolls * line.a[i];
        }
    }
    md << "\n| size | width | pieces cut | ordered |\n"
       << "|-----:|------:|-----------:|--------:|\n";
    for (std::size_t i = 0; i < 4; ++i) {
        md << "| " << i + 1 << " | " << oracle::width[i] << " | " << cut[i] << " | "
           << oracle::demand[i] << " |\n";
    }
    const int width = rolls * oracle::roll_width;
    std::array<char, 16> percent{};
    std::snprintf(percent.data(), percent.size(), "%.1f", 100.0 * waste / width);
    md << "\n"
       << rolls << " rolls waste " << waste << " of their " << width << " units of width ("
       << percent.data() << "%).\n";
    return md.str();
}

// The lines between the method page's plan markers.
std::string method_page_plan()
{
    std::ifstream in{METHOD_PAGE};
    std::string text;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("<!-- plan:")) {
            inside = true;
        } else if (line == "<!-- end of plan -->") {
            inside = false;
        } else if (inside) {
            text += line + "\n";
        }
    }
    return text;
}

// Keeps a document current: it compares docs/method.md with this build's output, not with every
// optimal plan, so a GLPK that breaks the ties among optimal plans otherwise fails it; the page's
// plan is then pasted anew from `perfect_rolls_optimum`. The correctness of any plan is
// WholeRollPlan's and PrintsTheExactRun's to check.
TEST(DocumentIsCurrent, MethodPageShowsThePlanThisBuildPrints)
{
    ASSERT_FALSE(healthy_report().plan.empty());
    EXPECT_EQ(method_page_plan(), plan_markdown(healthy_report().plan))
        << "docs/method.md's plan is not perfect_rolls_optimum's output; paste the expected text "
           "between its plan markers";
}

} // namespace
