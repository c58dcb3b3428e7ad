// The drawing step beside the two programs: what it reads from a report, what it rejects, what it
// leaves when a run fails, the bounds it works out, and whether the committed figure is current
// with this build's runs.
#include "oracle.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

program_run report_data(const std::string& report)
{
    const temp_file file;
    std::ofstream{file.path()} << report;
    return run_command({"awk", "-f", REPORT_DATA_AWK, file.path()});
}

// The values of a line "name = v; name = v; ..", as printed.
std::vector<std::string> printed_values(const std::string& line)
{
    std::vector<std::string> values;
    std::size_t at = 0;
    while ((at = line.find(" = ", at)) != std::string::npos) {
        at += 3;
        const std::size_t end = std::min(line.find(';', at), line.size());
        values.push_back(line.substr(at, end - at));
        at = end;
    }
    return values;
}

// The passes of a real run, as the drawing step reads them from the run's own lines, are the
// passes the run printed: k, z and the duals as printed, the pattern found, and whether it was
// added.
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
        const std::vector<std::string> z_and_duals = printed_values(pass.z_line);
        ASSERT_EQ(z_and_duals.size(), 5U) << pass.z_line;
        EXPECT_EQ(z_and_duals[0], pass.z_text);
        expected << n + 1 << ' ' << pass.k_line.substr(2);
        for (const std::string& value : z_and_duals) {
            expected << ' ' << value;
        }
        for (const int count : pass.pattern) {
            expected << ' ' << count;
        }
        expected << ' ' << (n + 1 < report.passes.size()) << '\n';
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

// Draws with PROGRAM and OPTIMUM over a figure of an earlier run, and expects one line on
// standard error that names what went wrong, the figure as it was, and no temporary file left.
void expect_failed_plot(const std::string& program, const std::string& optimum,
                        std::map<std::string, std::string> env, const std::string& says)
{
    const temp_dir dir;
    const std::string figure = dir.path() + "/convergence.svg";
    const std::string previous = "<svg>the figure of an earlier run</svg>\n";
    std::ofstream{figure} << previous;
    const temp_dir tmpdir;
    env["TMPDIR"] = tmpdir.path();

    const program_run plot = run_command({PLOT_SCRIPT, program, optimum, figure}, {.env = env});

    EXPECT_EQ(plot.exit_status, 1);
    EXPECT_EQ(plot.err.rfind("plot.sh: ", 0), 0U) << plot.err;
    EXPECT_NE(plot.err.find(says), std::string::npos) << plot.err;
    EXPECT_EQ(plot.err.find('\n'), plot.err.size() - 1) << plot.err;
    EXPECT_EQ(read_file(figure), previous);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{dir.path()}, {}), 1)
        << "a temporary file was left beside the figure";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{tmpdir.path()}, {}), 0)
        << "a temporary file was left in TMPDIR";
}

TEST_P(PlotAfterABadRun, FailsInOneLineAndLeavesTheFigureAsItWas)
{
    const auto& c = GetParam();
    expect_failed_plot(c.program, c.optimum, c.env, c.says);
}

// A run whose report is whole but is not of the order the drawing step works the bounds out on:
// the report of a real run, changed.
struct other_order_case {
    const char* name;
    bool exact; // the changed report is the companion's, else the program's
    std::function<std::string(std::string)> change;
    const char* says;
};

void PrintTo(const other_order_case& c, std::ostream* os)
{
    *os << c.name;
}

// The report with its first `from` replaced by `to`.
std::string replaced(std::string report, const std::string& from, const std::string& to)
{
    const std::size_t at = report.find(from);
    return at == std::string::npos ? std::string{} : report.replace(at, from.size(), to);
}

std::vector<other_order_case> other_order_cases()
{
    return {
        // Other demands: the duals of 1 price the demands at 1313, not at this z.
        {"DualsPriceOtherDemands", false,
         [](std::string report) {
             return replaced(std::move(report), "\nz = 1313; y1 = 1;", "\nz = 1300; y1 = 1;");
         },
         "cannot work out the bounds of the truncated run: the duals of pass k=4 price the "
         "demands at 1313, not at its z = 1300"},
        {"OtherPatternCount", true,
         [](std::string report) {
             return replaced(std::move(report), "\npatterns 37\n", "\npatterns 36\n");
         },
         "cannot work out the bounds of the truncated run: 37 patterns fit a roll of the order "
         "here; the exact run counts 36"},
    };
}

class PlotOfAnotherOrder : public testing::TestWithParam<other_order_case> {};

INSTANTIATE_TEST_SUITE_P(Runs, PlotOfAnotherOrder, testing::ValuesIn(other_order_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(PlotOfAnotherOrder, FailsInOneLineAndLeavesTheFigureAsItWas)
{
    const auto& c = GetParam();
    const std::string real = c.exact ? OPTIMUM_BINARY : PERFECT_ROLLS_BINARY;
    const program_run run = run_command({real});
    ASSERT_EQ(run.exit_status, 0);
    const std::string report = c.change(run.out);
    ASSERT_FALSE(report.empty()) << "the report does not hold the line to change";

    // A program that prints the changed report.
    const temp_dir dir;
    const std::string printed = dir.path() + "/report";
    std::ofstream{printed} << report;
    const std::string fake = dir.path() + "/program";
    std::ofstream{fake} << "#!/bin/sh\nexec cat '" << printed << "'\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);

    expect_failed_plot(c.exact ? PERFECT_ROLLS_BINARY : fake, c.exact ? fake : OPTIMUM_BINARY, {},
                       c.says);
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

// The lines of a figure's data that begin with `name`, each split at its spaces, name left out.
std::vector<std::vector<std::string>> figure_data(const std::string& svg, const std::string& name)
{
    const std::size_t begin = svg.find("\n<!-- figure data\n");
    const std::size_t end = svg.find("\n-->\n", begin);
    std::vector<std::vector<std::string>> lines;
    if (begin == std::string::npos || end == std::string::npos) {
        return lines;
    }
    std::istringstream data{svg.substr(begin, end - begin)};
    for (std::string line; std::getline(data, line);) {
        std::istringstream words{line};
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        if (!fields.empty() && fields.front() == name) {
            fields.erase(fields.begin());
            lines.push_back(fields);
        }
    }
    return lines;
}

double demand_worth(const oracle::duals& y)
{
    double worth = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        worth += oracle::demand[i] * y[i];
    }
    return worth;
}

// What each pass proves: d . y / max(1, v), the duals y as printed.
double farley_bound(const oracle::duals& y, double v)
{
    return demand_worth(y) / std::max(1.0, v);
}

// As the figure prints a number: six significant digits.
constexpr double printed = 1e-5;

// The bounds a figure carries, worked out again here from the duals and patterns this build's
// runs print: for each pass of the exact run, v = y . a the worth of the pattern it printed, the
// knapsack's best; for the truncated run's last pass, v the best worth over every pattern that
// fits a roll, at its real duals. Each is a lower bound on the relaxation (the oracle's master
// over every pattern), and the exact run's last one meets it. The figure labels the truncated
// run's bound, and has a key entry for the exact run's.
void expect_bounds_of_this_builds_runs(const std::string& svg)
{
    const double relaxation = oracle::cover_optimum(oracle::all_patterns());

    const program_run exact_run = run_command({OPTIMUM_BINARY});
    ASSERT_EQ(exact_run.exit_status, 0);
    const run_report exact = parse_report(exact_run.out);
    ASSERT_FALSE(exact.passes.empty());
    const auto exact_bounds = figure_data(svg, "exact_bound");
    ASSERT_EQ(exact_bounds.size(), exact.passes.size());
    for (std::size_t n = 0; n < exact.passes.size(); ++n) {
        const pass_report& pass = exact.passes[n];
        SCOPED_TRACE(pass.k_line);
        const auto& line = exact_bounds[n];
        ASSERT_EQ(line.size(), 4U);
        EXPECT_EQ(line[0], std::to_string(n + 1));
        EXPECT_EQ(line[1], pass.k_line.substr(2));
        const double v = oracle::value(pass.y, pass.pattern);
        EXPECT_NEAR(std::stod(line[2]), v, printed * v);
        const double bound = farley_bound(pass.y, v);
        EXPECT_NEAR(std::stod(line[3]), bound, printed * bound);
        EXPECT_LE(bound, relaxation * (1 + printed));
    }
    EXPECT_NEAR(std::stod(exact_bounds.back()[3]), relaxation, printed * relaxation);

    const program_run truncated_run = run_command({PERFECT_ROLLS_BINARY});
    ASSERT_EQ(truncated_run.exit_status, 0);
    const run_report truncated = parse_report(truncated_run.out);
    ASSERT_FALSE(truncated.passes.empty());
    const pass_report& last = truncated.passes.back();
    const auto truncated_bounds = figure_data(svg, "truncated_bound");
    ASSERT_EQ(truncated_bounds.size(), 1U);
    const auto& line = truncated_bounds.front();
    ASSERT_EQ(line.size(), 8U);
    EXPECT_EQ(line[0], std::to_string(truncated.passes.size()));
    EXPECT_EQ(line[1], last.k_line.substr(2));
    const double v = oracle::best_pattern_value(last.y);
    EXPECT_NEAR(std::stod(line[2]), v, printed * v);
    oracle::pattern best{};
    for (std::size_t i = 0; i < best.size(); ++i) {
        best[i] = std::stoi(line[4 + i]);
    }
    EXPECT_TRUE(oracle::fits_roll(best));
    EXPECT_NEAR(oracle::value(last.y, best), v, printed * v);
    const double bound = farley_bound(last.y, v);
    EXPECT_NEAR(std::stod(line[3]), bound, printed * bound);
    EXPECT_LE(bound, relaxation);

    EXPECT_NE(svg.find("<title>Farley bound"), std::string::npos)
        << "no key entry for the exact run's bound";
    std::array<char, 32> label{};
    std::snprintf(label.data(), label.size(), " = %.1f:", bound);
    EXPECT_NE(svg.find(label.data()), std::string::npos)
        << "no label shows the bound the truncated run's last duals prove, as" << label.data();
}

// Keeps a document current: the committed figure's bounds, and the one docs/method.md quotes: the
// truncated run's last duals, whose best pattern is worth 1.2857, prove only 515.31 / 1.2857 =
// 400.8, far below its stop.
TEST(DocumentIsCurrent, FigureShowsTheBoundsThePassesProve)
{
    const std::string svg = read_file(FIGURE);
    expect_bounds_of_this_builds_runs(svg);
    const auto truncated = figure_data(svg, "truncated_bound");
    ASSERT_EQ(truncated.size(), 1U);
    ASSERT_EQ(truncated.front().size(), 8U);
    EXPECT_NEAR(std::stod(truncated.front()[2]), 1.2857, 1e-4);
    EXPECT_NEAR(std::stod(truncated.front()[3]), 400.8, 0.05);
    // Short of where the run stops, by more than a roll: 515.31 is not proven optimal.
    const auto passes = figure_data(svg, "truncated");
    ASSERT_FALSE(passes.empty());
    ASSERT_GE(passes.back().size(), 3U);
    EXPECT_LT(std::stod(truncated.front()[3]), std::stod(passes.back()[2]) - 1.0);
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
    expect_bounds_of_this_builds_runs(svg);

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
