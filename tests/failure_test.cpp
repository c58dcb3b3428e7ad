// A failed solve or a lost report must end the run with status 1 and a line on standard error.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct fault_case {
    const char* name;
    const char* call; // the solver call disturbed
    int n;            // the program's n-th call of it
    const char* mode; // see fault_shim.c
    int pass;         // the pass it falls in
    const char* problem;
    const char* outcome; // what the error line says the call returned
};

// The program calls glp_simplex on the master and then on the pricing problem at every pass, and
// glp_intopt once per pass on the pricing problem; a run has five passes. A call that fails
// leaves the status the problem had: undefined on a new one, optimal on the master after its
// first pass.
std::vector<fault_case> fault_cases()
{
    return {
        {"MasterFirstPass", "glp_simplex", 1, "fail", 1, "master",
         "GLP_EFAIL (solver failed) with solution status GLP_UNDEF (undefined)"},
        {"MasterLaterPass", "glp_simplex", 5, "fail", 3, "master",
         "GLP_EFAIL (solver failed) with solution status GLP_OPT (optimal)"},
        {"MasterIterationLimit", "glp_simplex", 7, "itlim", 4, "master",
         "GLP_EITLIM (iteration limit exceeded) with solution status GLP_OPT (optimal)"},
        {"PricingRelaxationFirstPass", "glp_simplex", 2, "fail", 1, "pricing",
         "GLP_EFAIL (solver failed) with solution status GLP_UNDEF (undefined)"},
        {"PricingRelaxationLaterPass", "glp_simplex", 8, "fail", 4, "pricing",
         "GLP_EFAIL (solver failed) with solution status GLP_UNDEF (undefined)"},
        {"PricingIntegerFirstPass", "glp_intopt", 1, "fail", 1, "pricing",
         "GLP_EFAIL (solver failed) with solution status GLP_UNDEF (undefined)"},
        {"PricingIntegerLastPass", "glp_intopt", 5, "itlim", 5, "pricing",
         "GLP_EITLIM (iteration limit exceeded) with solution status GLP_UNDEF (undefined)"},
        // A zero return code is not enough: the status must say optimal.
        {"MasterStatusUndefined", "glp_simplex", 3, "undef", 2, "master",
         "0 (success) with solution status GLP_UNDEF (undefined)"},
        {"PricingRelaxationNotSolved", "glp_simplex", 4, "skip", 2, "pricing",
         "0 (success) with solution status GLP_UNDEF (undefined)"},
        {"PricingRelaxationStatusFeasible", "glp_simplex", 6, "feas", 3, "pricing",
         "0 (success) with solution status GLP_FEAS (feasible, not proven optimal)"},
        {"PricingIntegerNotSolved", "glp_intopt", 3, "skip", 3, "pricing",
         "0 (success) with solution status GLP_UNDEF (undefined)"},
        {"PricingIntegerOnlyFeasible", "glp_intopt", 2, "feas", 2, "pricing",
         "0 (success) with solution status GLP_FEAS (feasible, not proven optimal)"},
    };
}

void PrintTo(const fault_case& c, std::ostream* os)
{
    *os << c.name;
}

class SolverFailure : public testing::TestWithParam<fault_case> {};

INSTANTIATE_TEST_SUITE_P(Faults, SolverFailure, testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(SolverFailure, EndsTheRunWithStatusOneAndOneErrorLine)
{
    const auto& c = GetParam();
    const program_run run = run_program({}, {.env = fault_env(c.call, c.n, c.mode)});
    EXPECT_EQ(run.exit_status, 1);

    EXPECT_EQ(run.err, std::string{"perfect_rolls: "} + c.problem + " problem: " + c.call +
                           " returned " + c.outcome + "\n");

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
    const program_run run = run_program({}, {.stdout_path = "/dev/full"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(
        run.err,
        "perfect_rolls: cannot write the report to standard output: No space left on device\n");
}

// The first part of the report reaches the file and only the last write fails. The library
// flushes the stream after each of its messages, so the pattern line of the last pass and the
// final line are written at the flush before exit; the limit falls in the final line.
TEST(LostOutput, LastPartOfTheReportLostEndsTheRunWithStatusOne)
{
    const program_run healthy = run_program();
    ASSERT_EQ(healthy.exit_status, 0);
    const auto limit = static_cast<long>(healthy.out.size()) - 10;

    const temp_file report;
    const program_run run =
        run_program({}, {.stdout_path = report.path(), .file_size_limit = limit});
    const std::string written = read_file(report.path());

    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              "perfect_rolls: cannot write the report to standard output: File too large\n");
    EXPECT_EQ(written, healthy.out.substr(0, static_cast<std::size_t>(limit)));
}

} // namespace
