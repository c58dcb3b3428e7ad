// The drawing step beside the program: what it takes from a run, and what it leaves when a run
// fails.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The passes of a real run, as the drawing step reads them from the program's own lines, are the
// passes the program printed: k, z as printed, the pattern found, and whether it was added.
TEST(PlotData, PassesAsTheProgramPrintedThem)
{
    const program_run run = run_program();
    ASSERT_EQ(run.exit_status, 0);
    const std::string report_path = temp_path();
    std::ofstream{report_path} << run.out;
    const program_run data = run_command({"awk", "-f", REPORT_DATA_AWK, report_path});
    std::remove(report_path.c_str());
    ASSERT_EQ(data.exit_status, 0) << data.err;
    EXPECT_EQ(data.err, "");

    const run_report report = parse_report(run.out);
    ASSERT_EQ(report.passes.size(), 5U);
    std::ostringstream expected;
    for (std::size_t n = 0; n < report.passes.size(); ++n) {
        const pass_report& pass = report.passes[n];
        const auto& a = pass.pattern;
        expected << n + 1 << ' ' << n + 4 << ' ' << pass.z_text << ' ' << a[0] << ' ' << a[1] << ' '
                 << a[2] << ' ' << a[3] << ' ' << (n + 1 < report.passes.size()) << '\n';
    }
    EXPECT_EQ(data.out, expected.str());
}

struct bad_run_case {
    const char* name;
    const char* program;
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
        {"SolveFails", PERFECT_ROLLS_BINARY, fault_env("glp_simplex", 5, "fail"),
         "failed with exit status 1: perfect_rolls: master problem: glp_simplex returned"},
        {"NoPass", "/bin/true", {}, "cannot read the passes from the report of /bin/true"},
    };
}

class PlotAfterABadRun : public testing::TestWithParam<bad_run_case> {};

INSTANTIATE_TEST_SUITE_P(Runs, PlotAfterABadRun, testing::ValuesIn(bad_run_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(PlotAfterABadRun, FailsInOneLineAndLeavesTheFigureAsItWas)
{
    const auto& c = GetParam();
    std::string dir_template = "/tmp/perfect_rolls_plot.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    const std::filesystem::path dir{dir_template};
    const std::string figure = dir / "convergence.svg";
    const std::string previous = "<svg>the figure of an earlier run</svg>\n";
    std::ofstream{figure} << previous;

    const program_run plot = run_command({PLOT_SCRIPT, c.program, BOUNDS_BINARY, figure}, c.env);
    const std::string after = read_file(figure);
    const auto files = std::distance(std::filesystem::directory_iterator{dir}, {});
    std::filesystem::remove_all(dir);

    EXPECT_EQ(plot.exit_status, 1);
    EXPECT_EQ(plot.err.rfind("plot.sh: ", 0), 0U) << plot.err;
    EXPECT_NE(plot.err.find(c.says), std::string::npos) << plot.err;
    EXPECT_EQ(plot.err.find('\n'), plot.err.size() - 1) << plot.err;
    EXPECT_EQ(after, previous);
    EXPECT_EQ(files, 1) << "a temporary file was left beside the figure";
}

} // namespace
