// perfect_rolls_optimum --draw through its real binary: each picture rendered by a real renderer
// (rsvg-convert for SVG, pdftoppm for PDF, the PNG as written) and measured in its pixels against
// the plan of the same run, which is itself checked against the order; the SVG read as XML, the
// PDF's text read back; and a drawing that cannot be written.
#include "picture_check.hpp"
#include "plan_check.hpp"
#include "program_runner.hpp"
#include "test_orders.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// 200 sizes of one piece each, 501 to 700 wide on rolls of 1000, each a roll of its own, and 150
// pieces of 100 to fill some of them: a plan of 200 patterns.
std::string two_hundred_patterns()
{
    std::vector<test_size> sizes;
    for (int w = 501; w <= 700; ++w) {
        sizes.push_back({w, 1});
    }
    sizes.push_back({100, 150});
    return cutting_stock(1000, sizes);
}

struct drawing_order {
    const char* name;
    std::string text;
};

void PrintTo(const drawing_order& o, std::ostream* os)
{
    *os << o.name;
}

std::vector<drawing_order> drawing_orders()
{
    return {
        {"Textbook", cutting_stock(100, textbook_sizes)},
        {"OnePatternNoWaste", cutting_stock(10, {{6, 1}, {4, 1}})},
        {"SingleSize", cutting_stock(10, {{3, 10}})},
        {"Triplets", read_file(std::string{EXAMPLES} + "/triplets.txt")},
        {"TwoHundredPatterns", two_hundred_patterns()},
    };
}

std::vector<std::string> sorted_files(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator{dir}) {
        if (entry.path().filename().string().starts_with(prefix)) {
            files.push_back(entry.path().string());
        }
    }
    std::ranges::sort(files); // pdftoppm numbers its pages with leading zeros
    return files;
}

// The drawing at `path` as PNG pages, rendered by a real renderer into `dir`.
std::vector<picture> rendered(const std::string& path, const std::string& extension,
                              const std::string& dir)
{
    std::vector<std::string> pages;
    if (extension == "png") {
        pages.push_back(path);
    } else if (extension == "svg") {
        const std::string png = dir + "/svg.png";
        const program_run run = run_command({"rsvg-convert", "-o", png, path});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        pages.push_back(png);
    } else {
        const program_run run = run_command({"pdftoppm", "-png", "-r", "72", path, dir + "/page"});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        pages = sorted_files(dir, "page");
    }
    std::vector<picture> pictures;
    pictures.reserve(pages.size());
    for (const std::string& page : pages) {
        pictures.push_back(read_png_file(page));
    }
    return pictures;
}

// The text with every run of white space made one blank.
std::string one_line(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
        if (!blank) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    return out;
}

std::string percent(double value)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f%%", value);
    return text.data();
}

std::string number(double value)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%g", value);
    return text.data();
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class Drawing : public testing::TestWithParam<std::tuple<drawing_order, const char*>> {};

INSTANTIATE_TEST_SUITE_P(Orders, Drawing,
                         testing::Combine(testing::ValuesIn(drawing_orders()),
                                          testing::Values("svg", "pdf", "png")),
                         [](const auto& info) {
                             return std::string{std::get<0>(info.param).name} + "_" +
                                    std::get<1>(info.param);
                         });

TEST_P(Drawing, ShowsEveryPatternToScaleAndLeavesTheReportAsItIs)
{
    const auto& [order_text, extension] = GetParam();
    const test_order o = parse_order(order_text.text);
    const temp_dir dir;
    const std::string order = dir.path() + "/order.txt";
    write_file(order, order_text.text);
    const std::string drawing = dir.path() + "/plan." + extension;

    const program_run run =
        run_command({OPTIMUM_BINARY, "--format", "json", "--draw", drawing, order});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const program_run plain = run_command({OPTIMUM_BINARY, "--format", "json", order});
    EXPECT_EQ(run.out, plain.out) << "the drawing changed the report";
    const read_plan plan = plan_from_json(run.out);
    expect_plan_bears_out(o, plan);

    const std::vector<picture> pages = rendered(drawing, extension, dir.path());
    std::vector<measured_picture> measured;
    measured.reserve(pages.size());
    for (const picture& page : pages) {
        measured.push_back(measure(page));
    }
    expect_pictures_show(plan, measured);

    if (std::string{extension} == "svg") {
        const program_run xml = run_command({"xmllint", "--noout", drawing});
        EXPECT_EQ(xml.exit_status, 0) << xml.err;
        EXPECT_EQ(xml.err, "");
    }
    if (std::string{extension} != "pdf") {
        EXPECT_EQ(pages.size(), 1U);
        return;
    }
    // A4 landscape pages, enough of them for the bars that one page cannot hold.
    for (const picture& page : pages) {
        EXPECT_NEAR(page.width, 841.89, 1.0); // 297 mm in points, at 72 dpi
        EXPECT_NEAR(page.height, 595.28, 1.0);
    }
    EXPECT_EQ(pages.size() > 1, plan.patterns.size() > 15) << pages.size() << " pages";

    // The PDF's text: the title's numbers, a legend entry per size, each bar's rolls and use.
    const program_run text = run_command({"pdftotext", drawing, "-"});
    ASSERT_EQ(text.exit_status, 0) << text.err;
    const std::string words = one_line(text.out);
    EXPECT_NE(words.find(std::to_string(plan.rolls.value_or(-1)) + " rolls \u00b7 lower bound " +
                         number(plan.lower_bound) + " \u00b7 " + plan.status + ", " + plan.ended),
              std::string::npos)
        << words;
    for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
        const read_size& s = plan.sizes[i];
        EXPECT_NE(words.find(number(s.width) + ": made " + std::to_string(s.made) + ", ordered " +
                             std::to_string(s.ordered)),
                  std::string::npos)
            << "the legend of size " << i;
    }
    EXPECT_EQ(occurrences(words, "\u00d7"), plan.patterns.size()) << "rolls labels";
    for (const read_pattern& pattern : plan.patterns) {
        EXPECT_NE(words.find("\u00d7" + std::to_string(pattern.rolls)), std::string::npos);
        EXPECT_NE(words.find("waste " + number(pattern.waste) + " \u00b7 " +
                             percent(pattern.used_percent) + " used"),
                  std::string::npos)
            << "the labels of a pattern of " << pattern.rolls << " rolls";
    }
}

// Keeps the documents current: the pictures of plans, made by `make draw` (the README's of
// examples/timber.json, docs/orders.md's of examples/textbook.txt), show the plans that this
// build makes of their orders: a GLPK that breaks the ties otherwise fails this test alone, and
// `make draw` mends it. A shop's plan is borne out by its report's tests.
TEST(DocumentIsCurrent, PlanPicturesShowThePlansThisBuildPrints)
{
    struct picture_case {
        const char* picture;
        const char* order; // in examples/
        bool text_order;   // of the field's formats, which the plan is checked against here
        std::size_t stocks;
    };
    const std::vector<picture_case> cases{
        {SHOP_PLAN_PICTURE, "timber.json", false, 2},
        {PLAN_PICTURE, "textbook.txt", true, 1},
    };
    for (const picture_case& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string order = std::string{EXAMPLES} + "/" + c.order;
        const program_run run = run_command({OPTIMUM_BINARY, "--format", "json", order});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const read_plan plan = plan_from_json(run.out);
        EXPECT_EQ(plan.stock_widths.size(), c.stocks);
        if (c.text_order) {
            expect_plan_bears_out(parse_order(read_file(order)), plan);
        }
        const temp_dir dir;
        const std::vector<picture> pages = rendered(c.picture, "svg", dir.path());
        ASSERT_EQ(pages.size(), 1U);
        expect_pictures_show(plan, {measure(pages.front())});
    }
}

// A name that is not UTF-8 (a file name may be any bytes) is drawn with a stand-in character,
// where cairo would refuse the whole drawing; the JSON document carries it the same way.
TEST(Drawing, OfAnOrderWhoseNameIsNotUtf8)
{
    const temp_dir dir;
    const std::string order = dir.path() + "/order-\xff.txt";
    write_file(order, cutting_stock(100, textbook_sizes));
    for (const char* extension : {"svg", "pdf", "png"}) {
        SCOPED_TRACE(extension);
        const std::string drawing = dir.path() + "/plan." + extension;
        const program_run run =
            run_command({OPTIMUM_BINARY, "--format", "json", "--draw", drawing, order});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(plan_from_json(run.out).name, dir.path() + "/order-\uFFFD.txt");
        EXPECT_GT(std::filesystem::file_size(drawing), 0U);
    }
}

// A drawing written whole is an ordinary file, readable by all where the umask lets it, and
// takes the place of one that was there.
TEST(Drawing, ReplacesAFileOfItsNameWithAnOrdinaryFile)
{
    const temp_dir dir;
    const std::string order = dir.path() + "/order.txt";
    write_file(order, cutting_stock(100, textbook_sizes));
    const std::string drawing = dir.path() + "/plan.svg";
    write_file(drawing, "an older drawing");
    const program_run run = run_command(
        {"sh", "-c", R"(umask 022 && exec "$0" --draw "$1" "$2")", OPTIMUM_BINARY, drawing, order});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(read_file(drawing).starts_with("<?xml")) << read_file(drawing).substr(0, 40);
    struct stat s{};
    ASSERT_EQ(::stat(drawing.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777U, 0644U);
    EXPECT_EQ(sorted_files(dir.path(), ""), (std::vector<std::string>{order, drawing}));
}

// A drawing that cannot be written ends the run with status 1 and one line, as a lost standard
// output does, and leaves standard output empty, any file of its name as it was, and no
// temporary file. A directory that cannot take it is found before the solve, so that a mistyped
// path costs no run: there the solve is made to fail, and its line must not be the one shown.
TEST(DrawingFailure, EndsWithStatusOneAndOneLine)
{
    struct failure_case {
        const char* what;
        const char* file; // in the test's directory
        bool before_the_solve;
        std::optional<long> file_size_limit;
        const char* error;
    };
    const std::vector<failure_case> cases{
        {"no such directory", "missing/plan.svg", true, std::nullopt, "No such file or directory"},
        {"a directory of that name", "plans.pdf", true, std::nullopt, "Is a directory"},
        {"a full file system, for PDF", "plan.pdf", false, 1000, "File too large"},
        {"a full file system, for SVG", "plan.svg", false, 1000, "File too large"},
        {"a full file system, for PNG", "plan.png", false, 1000, "File too large"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        const temp_dir dir;
        const std::string order = dir.path() + "/order.txt";
        write_file(order, cutting_stock(100, textbook_sizes));
        const std::string drawing = dir.path() + "/" + c.file;
        if (std::string{c.what} == "a directory of that name") {
            ASSERT_TRUE(std::filesystem::create_directory(drawing));
        } else if (c.file_size_limit) {
            write_file(drawing, "an older drawing");
        }
        const std::vector<std::string> before = sorted_files(dir.path(), "");
        run_options options;
        options.file_size_limit = c.file_size_limit;
        if (c.before_the_solve) {
            options.env = fault_env("glp_simplex", 1, "fail");
        }
        const program_run run = run_command({OPTIMUM_BINARY, "--draw", drawing, order}, options);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "perfect_rolls_optimum: cannot write " + drawing + ": " + c.error + "\n");
        EXPECT_EQ(sorted_files(dir.path(), ""), before) << "a file left, or one removed";
        if (c.file_size_limit) {
            EXPECT_EQ(read_file(drawing), "an older drawing");
        }
    }
}

} // namespace
