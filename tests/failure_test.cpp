// A failed solve or a lost report must end the run with status 1 and a line on standard error.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

struct fault_case {
    const char* name;
    const char* call; // the solver call disturbed
    int n;            // the program's n-th call of it
    const char* mode; // see fault_shim.c
    int pass;         // the pass it falls in
    const char* problem;
};

// The program calls glp_simplex on the master and then on the pricing problem at every pass, and
// glp_intopt once per pass on the pricing problem; a run has five passes.
const fault_case fault_cases[] = {
    {"MasterFirstPass", "glp_simplex", 1, "fail", 1, "master"},
    {"MasterLaterPass", "glp_simplex", 5, "fail", 3, "master"},
    {"PricingRelaxationFirstPass", "glp_simplex", 2, "fail", 1, "pricing"},
    {"PricingRelaxationLaterPass", "glp_simplex", 8, "fail", 4, "pricing"},
    {"PricingIntegerFirstPass", "glp_intopt", 1, "fail", 1, "pricing"},
    {"PricingIntegerLastPass", "glp_intopt", 5, "fail", 5, "pricing"},
    // A zero return code is not enough: the status must say optimal.
    {"MasterStatusUndefined", "glp_simplex", 3, "undef", 2, "master"},
    {"PricingRelaxationNotSolved", "glp_simplex", 4, "skip", 2, "pricing"},
    {"PricingRelaxationStatusFeasible", "glp_simplex", 6, "feas", 3, "pricing"},
    {"PricingIntegerNotSolved", "glp_intopt", 3, "skip", 3, "pricing"},
    {"PricingIntegerOnlyFeasible", "glp_intopt", 2, "feas", 2, "pricing"},
};

void PrintTo(const fault_case& c, std::ostream* os)
{
    *os << c.name;
}

class SolverFailure : public testing::TestWithParam<fault_case> {};

INSTANTIATE_TEST_SUITE_P(Faults, SolverFailure, testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(SolverFailure, EndsTheRunWithStatusOneAndOneErrorLine)
{
    const auto& c = GetParam();
    const program_run run = run_program({}, fault_env(c.call, c.n, c.mode));
    EXPECT_EQ(run.exit_status, 1);

    const std::string expected_start =
        std::string{"perfect_rolls: "} + c.problem + " problem: " + c.call + " returned ";
    EXPECT_EQ(run.err.rfind(expected_start, 0), 0U) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    // The failed pass prints nothing after the solve, and no pass follows it.
    const run_report report = parse_report(run.out);
    EXPECT_TRUE(report.stray_lines.empty());
    ASSERT_EQ(report.passes.size(), static_cast<std::size_t>(c.pass)) << run.out;
    const auto& last = report.passes.back();
    EXPECT_EQ(last.z_line.empty(), std::string{c.problem} == "master");
    EXPECT_TRUE(last.a_line.empty());
    EXPECT_EQ(report.final_line, "");
}

TEST(LostOutput, FullDeviceEndsTheRunWithStatusOne)
{
    const program_run run = run_program({}, {}, "/dev/full");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("cannot write the report to standard output"), std::string::npos)
        << run.err;
}

} // namespace
