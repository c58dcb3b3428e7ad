// The pipeline as a library call: the same outputs as the command line for every format, its
// failures as the exceptions its contract names, and nothing written by a job that fails.
#include "run/pipeline.hpp"

#include "plan/output_file.hpp"

#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

program_run run_optimum(std::vector<std::string> args)
{
    args.insert(args.begin(), OPTIMUM_BINARY);
    return run_command(args);
}

std::string example(const std::string& name)
{
    return std::string{EXAMPLES} + "/" + name;
}

// One order of each reader, in each report format: the call's report is the program's output.
TEST(Pipeline, ReportIsWhatTheCommandLinePrints)
{
    struct format_case {
        optimum::report_format format;
        const char* name;
    };
    const std::vector<format_case> formats{{optimum::report_format::text, "text"},
                                           {optimum::report_format::json, "json"},
                                           {optimum::report_format::csv, "csv"}};
    for (const char* file : {"textbook.txt", "timber.json", "shelves.csv"}) {
        for (const format_case& f : formats) {
            SCOPED_TRACE(std::string{file} + " " + f.name);
            optimum::job j;
            j.order_path = example(file);
            std::vector<std::string> args{"--format", f.name};
            if (std::string{file} == "shelves.csv") {
                std::string fault;
                if (const auto stock = optimum::parse_stock_option("2440", fault)) {
                    j.reading.stocks.push_back(*stock);
                }
                args.insert(args.end(), {"--stock", "2440"});
            }
            j.format = f.format;
            args.push_back(j.order_path);
            const program_run run = run_optimum(args);
            ASSERT_EQ(run.exit_status, 0) << run.err;
            EXPECT_EQ(optimum::run_job(j).report, run.out);
        }
    }
    const program_run builtin = run_optimum({});
    ASSERT_EQ(builtin.exit_status, 0) << builtin.err;
    EXPECT_EQ(optimum::textbook_report(), builtin.out);
}

// The passes come before the text report, as --passes prints them.
TEST(Pipeline, PassesPrecedeTheReport)
{
    optimum::job j;
    j.order_path = example("textbook.txt");
    j.solving.record_passes = true;
    const program_run run = run_optimum({"--passes", j.order_path});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(optimum::run_job(j).report, run.out);
}

// A bad order, and a drawing whose directory is missing, fail before the solve; a drawing asked
// for is written whole, and the solve was announced once.
TEST(Pipeline, FailsBeforeTheSolveAndDrawsWhole)
{
    const temp_dir dir;
    int announced = 0;
    optimum::job j;
    j.before_solve = [&announced] { ++announced; };

    j.order_path = dir.path() + "/missing.txt";
    EXPECT_THROW(optimum::run_job(j), optimum::bad_order);

    j.order_path = example("triplets.txt");
    j.drawing = dir.path() + "/no-such-directory/plan.svg";
    EXPECT_THROW(optimum::run_job(j), optimum::output_error);
    EXPECT_EQ(announced, 0);

    j.drawing = dir.path() + "/plan.svg";
    const optimum::job_result result = optimum::run_job(j);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(result.solved.has_plan);
    const std::string svg = read_file(*j.drawing);
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{dir.path()},
                            std::filesystem::directory_iterator{}),
              1)
        << "a temporary file was left beside the drawing";
}

} // namespace
