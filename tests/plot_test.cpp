// The drawing step beside the two programs: what it reads from a report, what it rejects, what it
// leaves when a run fails, and whether the committed figure is current with this build's runs.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

program_run report_data(const std::string& report)
{
    const temp_file file;
    std::ofstream{file.path()} << report;
    return run_command({"awk", "-f", REPORT_DATA_AWK, file.path()});
}

// The passes of a real run, as the drawing step reads them from the run's own lines, are the
// passes the run printed: k, z as printed, the pattern found, and whether it was added.
class PlotData : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Runs, PlotData, testing::Values(PERFECT_ROLLS_BINARY, OPTIMUM_BINARY),
                         [](const auto& info) {
                             return std::string{info.index == 0 ? "Truncated" : "Exact"};
                         });

TEST_P(PlotData, PassesAsTheRunPrintedThem)
{
    const program_run run = run_command({GetParam()});
    ASSERT_EQ(run.exit_status, 0);
    const program_run data = report_data(run.out);
    ASSERT_EQ(data.exit_status, 0) << data.err;
    EXPECT_EQ(data.err, "");

    const run_report report = parse_report(run.out);
    ASSERT_FALSE(report.passes.empty());
    std::ostringstream expected;
    for (std::size_t n = 0; n < report.passes.size(); ++n) {
        const pass_report& pass = report.passes[n];
        const auto& a = pass.pattern;
        expected << n + 1 << ' ' << pass.k_line.substr(2) << ' ' << pass.z_text << ' ' << a[0]
                 << ' ' << a[1] << ' ' << a[2] << ' ' << a[3] << ' '
                 << (n + 1 < report.passes.size()) << '\n';
    }
    EXPECT_EQ(data.out, expected.str());
}

struct broken_report_case {
    const char* name;
    const char* report;
    const char* says;
};

void PrintTo(const broken_report_case& c, std::ostream* os)
{
    *os << c.name;
}

// Every kind of report that is not one whole run. The lines are the run's own formats; the
// library's messages may come between them and are skipped.
std::vector<broken_report_case> broken_report_cases()
{
    return {
        {"Empty", "", "no pass in the report"},
        {"OnlyLibraryMessages", "GLPK Simplex Optimizer 5.0\nOPTIMAL LP SOLUTION FOUND\n",
         "no pass in the report"},
        {"PassCutShortBeforeItsPattern",
         "k=4\nz = 1313; y1 = 1; y2 = 1; y3 = 1; y4 = 1\n"
         "z = 1313; x1 = 0; x2 = 0; x3 = 0; x4 = 0\n",
         "the final line comes before a complete pass"},
        {"PassCutShortByTheNext", "k=4\nz = 1313; y1 = 1; y2 = 1; y3 = 1; y4 = 1\nk=5\n",
         "a pass begins before the previous one is complete"},
        {"ObjectiveBeforeItsPass", "z = 1313; y1 = 1; y2 = 1; y3 = 1; y4 = 1\n",
         "an objective line out of its place"},
        {"PatternBeforeTheObjective", "k=4\na1 = 0; a2 = 0; a3 = 0; a4 = 7\n",
         "a pattern line out of its place"},
        {"KSkipsAColumn",
         "k=4\nz = 1313; y1 = 1; y2 = 1; y3 = 1; y4 = 1\na1 = 0; a2 = 0; a3 = 0; a4 = 7\n"
         "k=6\n",
         "k goes from 4 to 6"},
        {"NoFinalLine",
         "k=4\nz = 1313; y1 = 1; y2 = 1; y3 = 1; y4 = 1\na1 = 0; a2 = 0; a3 = 0; a4 = 0\n",
         "the report stops before its final line"},
        {"SecondFinalLine",
         "k=4\nz = 1313; y1 = 1; y2 = 1; y3 = 1; y4 = 1\na1 = 0; a2 = 0; a3 = 0; a4 = 0\n"
         "z = 1313; x1 = 0; x2 = 0; x3 = 0; x4 = 0\nz = 1313; x1 = 0; x2 = 0; x3 = 0; x4 = 0\n",
         "a second final line"},
        {"PassAfterTheFinalLine",
         "k=4\nz = 1313; y1 = 1; y2 = 1; y3 = 1; y4 = 1\na1 = 0; a2 = 0; a3 = 0; a4 = 0\n"
         "z = 1313; x1 = 0; x2 = 0; x3 = 0; x4 = 0\nk=5\n",
         "a pass after the final line"},
    };
}

class ReportData : public testing::TestWithParam<broken_report_case> {};

INSTANTIATE_TEST_SUITE_P(BrokenReports, ReportData, testing::ValuesIn(broken_report_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(ReportData, RejectsAReportThatIsNotOneWholeRun)
{
    const auto& c = GetParam();
    const program_run data = report_data(c.report);
    EXPECT_EQ(data.exit_status, 1);
    EXPECT_EQ(data.out, "");
    EXPECT_EQ(data.err.rfind(std::string{"report-data: "} + c.says, 0), 0U) << data.err;
}

struct bad_run_case {
    const char* name;
    const char* program;
    const char* optimum;
    std::map<std::string, std::string> env;
    const char* says; // what the error line names
};

void PrintTo(const bad_run_case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<bad_run_case> bad_run_cases()
{
    return {
        {"ProgramSolveFails", PERFECT_ROLLS_BINARY, OPTIMUM_BINARY,
         fault_env("glp_simplex", 5, "fail"),
         "failed with exit status 1: perfect_rolls: master problem: glp_simplex returned"},
        // The program makes five glp_intopt calls, the companion one per pass and one more.
        {"OptimumSolveFails", PERFECT_ROLLS_BINARY, OPTIMUM_BINARY,
         fault_env("glp_intopt", 6, "fail"), "failed with exit status 1: perfect_rolls_optimum: "},
        {"SilentFailure",
         "/bin/false",
         OPTIMUM_BINARY,
         {},
         "/bin/false failed with exit status 1, with nothing on standard error;"},
        {"NoBounds",
         PERFECT_ROLLS_BINARY,
         PERFECT_ROLLS_BINARY,
         {},
         "did not print the relaxation, whole_rolls and patterns lines"},
    };
}

class PlotAfterABadRun : public testing::TestWithParam<bad_run_case> {};

INSTANTIATE_TEST_SUITE_P(Runs, PlotAfterABadRun, testing::ValuesIn(bad_run_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(PlotAfterABadRun, FailsInOneLineAndLeavesTheFigureAsItWas)
{
    const auto& c = GetParam();
    const temp_dir dir;
    const std::string figure = dir.path() + "/convergence.svg";
    const std::string previous = "<svg>the figure of an earlier run</svg>\n";
    std::ofstream{figure} << previous;
    const temp_dir tmpdir;
    auto env = c.env;
    env["TMPDIR"] = tmpdir.path();

    const program_run plot = run_command({PLOT_SCRIPT, c.program, c.optimum, figure}, {.env = env});

    EXPECT_EQ(plot.exit_status, 1);
    EXPECT_EQ(plot.err.rfind("plot.sh: ", 0), 0U) << plot.err;
    EXPECT_NE(plot.err.find(c.says), std::string::npos) << plot.err;
    EXPECT_EQ(plot.err.find('\n'), plot.err.size() - 1) << plot.err;
    EXPECT_EQ(read_file(figure), previous);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{dir.path()}, {}), 1)
        << "a temporary file was left beside the figure";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{tmpdir.path()}, {}), 0)
        << "a temporary file was left in TMPDIR";
}

// Keeps a document current: the committed figure carries the data it was drawn from, and that
// data is compared with what the two programs of this build print now; gnuplot's own bytes,
// which differ from one version to the next, are not. A GLPK build that breaks the knapsack's
// ties otherwise than the one the figure was drawn with fails here, and its figure is redrawn
// with `make plot`; the tests of the runs themselves accept every choice among tied optima.
TEST(DocumentIsCurrent, FigureCarriesTheDataOfThisBuildsRuns)
{
    const program_run check =
        run_command({PLOT_SCRIPT, "--check", PERFECT_ROLLS_BINARY, OPTIMUM_BINARY, FIGURE});
    EXPECT_EQ(check.exit_status, 0) << check.err;
}

TEST(Figure, DrawnFromTheRunsAndThenCurrent)
{
    if (run_command({"sh", "-c", "command -v gnuplot"}).exit_status != 0) {
        // ctest counts a skipped test as passed: under CI the drawing must not go untested.
        if (const char* ci = std::getenv("CI"); ci != nullptr && std::string_view{ci} == "true") {
            FAIL() << "gnuplot is not installed, and under CI (CI=true) the drawing must be tested";
        }
        GTEST_SKIP() << "gnuplot is not installed";
    }
    const temp_dir dir;
    const std::string figure = dir.path() + "/convergence.svg";
    const temp_dir tmpdir;
    const program_run plot =
        run_command({PLOT_SCRIPT, PERFECT_ROLLS_BINARY, OPTIMUM_BINARY, figure},
                    {.env = {{"TMPDIR", tmpdir.path()}}});
    ASSERT_EQ(plot.exit_status, 0) << plot.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{tmpdir.path()}, {}), 0)
        << "a temporary file was left in TMPDIR";
    const std::string svg = read_file(figure);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
    EXPECT_NE(svg.find("<svg"), std::string::npos);

    const program_run check =
        run_command({PLOT_SCRIPT, "--check", PERFECT_ROLLS_BINARY, OPTIMUM_BINARY, figure});
    EXPECT_EQ(check.exit_status, 0) << check.err;

    // A figure drawn from another run is not current.
    const std::string first_pass = "\ntruncated 1 4 1313 ";
    const auto at = svg.find(first_pass);
    ASSERT_NE(at, std::string::npos);
    std::ofstream{figure} << std::string{svg}.replace(at, first_pass.size(),
                                                      "\ntruncated 1 4 1314 ");
    const program_run stale =
        run_command({PLOT_SCRIPT, "--check", PERFECT_ROLLS_BINARY, OPTIMUM_BINARY, figure});
    EXPECT_EQ(stale.exit_status, 1);
    EXPECT_NE(stale.err.find("does not show the current runs"), std::string::npos) << stale.err;
}

} // namespace
