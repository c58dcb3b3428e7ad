// The writers of a plan called in-process on plans made by hand, with what the text formats
// never give: names that need quoting or are not UTF-8, decimal widths, two stock widths, kerf,
// a run without a plan, a plan too long for one image.
#include "picture_check.hpp"
#include "plan/draw.hpp"
#include "plan/order_plan.hpp"
#include "plan/plan_export.hpp"
#include "plan/report.hpp"
#include "plan_check.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using optimum::order_plan;
using optimum::picture_format;

// A width as an order gives it: 40, 12.5.
std::string text_of(double value)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%g", value);
    return text.data();
}

// Each size a width of its own, as the model cuts the sizes of an order whose widths differ.
void widths_of_sizes(order_plan& p)
{
    p.widths.clear();
    for (std::size_t i = 0; i < p.sizes.size(); ++i) {
        p.sizes[i].cut_as = static_cast<int>(i);
        p.widths.push_back({p.sizes[i].width, p.sizes[i].width_value, {static_cast<int>(i)}});
    }
}

// Pieces of the given sizes end to end from the roll's start, each size its own width.
optimum::plan_pattern pattern_of(const order_plan& p, int stock, int rolls,
                                 const std::vector<int>& sizes)
{
    optimum::plan_pattern pattern;
    pattern.stock = stock;
    pattern.rolls = rolls;
    std::vector<int> counts(p.sizes.size(), 0);
    double at = 0.0;
    for (const int size : sizes) {
        const optimum::plan_size& s = p.sizes[static_cast<std::size_t>(size)];
        ++counts[static_cast<std::size_t>(size)];
        pattern.cuts.push_back(
            {size, size, text_of(at), text_of(at + s.width_value), at, at + s.width_value});
        at += s.width_value;
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0) {
            pattern.counts.emplace_back(static_cast<int>(i), counts[i]);
            pattern.given.emplace_back(static_cast<int>(i),
                                       static_cast<long long>(rolls) * counts[i]);
        }
    }
    const double roll = p.stocks[static_cast<std::size_t>(stock)].width_value;
    pattern.waste_value = roll - at;
    pattern.waste = text_of(pattern.waste_value);
    pattern.used_percent = 100.0 * at / roll;
    return pattern;
}

// Two stocks, 100 and 60 wide, and three named sizes, one of them 12.5 wide.
order_plan two_stocks()
{
    order_plan p;
    p.name = "shelves, \"oak\".json";
    p.unit = "cm";
    p.kerf = "0";
    p.trim = "0";
    p.end_trim = "0";
    p.sizes = {{"side, left", "40", 40.0, 3, 0},
               {"top \"wide\"", "30", 30.0, 2, 0},
               {"", "12.5", 12.5, 4, 0}};
    p.stocks = {{"long", "100", 100.0, "3", std::nullopt, 0, "", "100"},
                {"", "60", 60.0, "2", 5, 0, "", "60"}};
    widths_of_sizes(p);
    p.patterns = {pattern_of(p, 0, 2, {0, 0, 2}), pattern_of(p, 1, 1, {1, 1}),
                  pattern_of(p, 1, 1, {2, 2, 2, 2})};
    double waste = 0.0;
    double width = 0.0;
    for (const optimum::plan_pattern& pattern : p.patterns) {
        for (const auto& [size, count] : pattern.counts) {
            p.sizes[static_cast<std::size_t>(size)].made +=
                static_cast<long long>(pattern.rolls) * count;
        }
        auto& stock = p.stocks[static_cast<std::size_t>(pattern.stock)];
        stock.rolls += pattern.rolls;
        waste += pattern.rolls * pattern.waste_value;
        width += pattern.rolls * stock.width_value;
    }
    p.stocks[0].total_cost = "6";
    p.stocks[1].total_cost = "4";
    p.relaxation = "9.25";
    p.relaxation_reached = true;
    p.lower_bound = "10";
    p.cost = "10";
    p.whole_rolls = 4;
    p.status = "optimal";
    p.ended = "proven by the bound";
    p.has_plan = true;
    p.total_waste = text_of(waste);
    p.waste_percent = 100.0 * waste / width;
    return p;
}

std::string drawn(const order_plan& p, picture_format f)
{
    std::string bytes;
    optimum::draw_plan(p, f, [&](std::string_view b) {
        bytes += b;
        return true;
    });
    return bytes;
}

// The report as print_order_report writes it, for an order in its own terms.
std::string report_of(const order_plan& p)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    EXPECT_NE(out, nullptr);
    if (out == nullptr) {
        return "";
    }
    optimum::print_order_report(out, p);
    std::fclose(out);
    std::string text{buffer, size};
    std::free(buffer); // NOLINT(cppcoreguidelines-no-malloc): open_memstream's own buffer
    return text;
}

// The totals after the report's last line of today: pieces made beyond the order shown as
// made, never hidden, and a size's name beside its width.
TEST(TextReport, EndsWithTheWasteAndEachSizeMadeAgainstOrdered)
{
    const std::string report = report_of(two_stocks());
    const std::string tail = report.substr(report.find("ended "));
    EXPECT_EQ(tail, "ended proven by the bound\n"
                    "distinct_patterns 3\n"
                    "waste 25 (7.8%)\n"
                    "size 40 (side, left): made 4, ordered 3\n"
                    "size 30 (top \"wide\"): made 2, ordered 2\n"
                    "size 12.5: made 6, ordered 4\n");
}

TEST(PictureFormat, IsTheExtensionInAnyCase)
{
    const std::vector<std::pair<const char*, std::optional<picture_format>>> cases{
        {"plan.svg", picture_format::svg},
        {"plan.PDF", picture_format::pdf},
        {"dir/plan.Png", picture_format::png},
        {"a.b/plan.svg", picture_format::svg},
        {".svg", picture_format::svg},
        {"plan.jpg", std::nullopt},
        {"plan", std::nullopt},
        {"plan.svg.txt", std::nullopt},
        {"plan.svg/", std::nullopt},
        {"plans.svg/plan", std::nullopt},
        {"plan.", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, format] : cases) {
        EXPECT_EQ(optimum::picture_format_of(name), format) << name;
    }
}

TEST(PlanJson, CarriesNamesDecimalsStocksAndNulls)
{
    const order_plan p = two_stocks();
    const nlohmann::json d = nlohmann::json::parse(optimum::plan_json(p));
    EXPECT_EQ(d.at("version"), optimum::plan_schema_version);
    EXPECT_EQ(d.at("order").at("name"), p.name);
    EXPECT_EQ(d.at("order").at("unit"), "cm");
    EXPECT_TRUE(d.at("order").at("max_pieces").is_null());
    EXPECT_EQ(d.at("order").at("sizes").at(1).at("name"), "top \"wide\"");
    EXPECT_TRUE(d.at("order").at("sizes").at(2).at("name").is_null());
    EXPECT_EQ(d.at("order").at("sizes").at(2).at("width"), 12.5);
    EXPECT_TRUE(d.at("order").at("sizes").at(0).at("width").is_number_integer());
    EXPECT_TRUE(d.at("order").at("stocks").at(0).at("count").is_null());
    EXPECT_EQ(d.at("order").at("stocks").at(1).at("count"), 5);
    EXPECT_EQ(d.at("order").at("stocks").at(1).at("cost"), 2);
    EXPECT_EQ(d.at("stocks").at(0).at("rolls"), 2);
    EXPECT_EQ(d.at("stocks").at(1).at("cost"), 4);
    EXPECT_EQ(d.at("patterns").at(0).at("pieces").at(2).at("start"), 80);
    EXPECT_EQ(d.at("patterns").at(0).at("pieces").at(2).at("end"), 92.5);
    EXPECT_EQ(d.at("patterns").at(0).at("waste"), 7.5);
    EXPECT_EQ(d.at("patterns").at(1).at("stock"), 1);
    EXPECT_EQ(d.at("sizes").at(2).at("made"), 6);
    EXPECT_EQ(d.at("cost"), 10);
    EXPECT_EQ(d.at("rolls"), 4);
}

TEST(PlanJson, ReplacesBytesThatAreNotUtf8AndHasNoCostWithoutAPlan)
{
    order_plan p = two_stocks();
    p.name = "order-\xff\xfe.txt";
    p.has_plan = false;
    p.patterns.clear();
    const nlohmann::json d = nlohmann::json::parse(optimum::plan_json(p));
    EXPECT_EQ(d.at("order").at("name"), "order-\uFFFD\uFFFD.txt");
    EXPECT_TRUE(d.at("cost").is_null());
    EXPECT_TRUE(d.at("rolls").is_null());
    EXPECT_TRUE(d.at("patterns").empty());
}

TEST(PlanCsv, QuotesWhatNeedsQuotingAndKeepsOneRowPerPattern)
{
    const order_plan p = two_stocks();
    const std::string csv = optimum::plan_csv(p);
    std::vector<std::vector<std::string>> summary;
    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = 0; at < csv.size();) {
        const bool comment = csv.compare(at, 2, "# ") == 0;
        at += comment ? 2 : 0;
        (comment ? summary : rows).push_back(csv_record(csv, at));
    }
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.front(), (std::vector<std::string>{"version", "4"}));
    EXPECT_NE(std::ranges::find(summary, std::vector<std::string>{"trim", "0"}), summary.end());
    EXPECT_NE(std::ranges::find(summary, std::vector<std::string>{"end_trim", "0"}), summary.end());
    EXPECT_NE(std::ranges::find(summary, std::vector<std::string>{"partial", "false"}),
              summary.end());
    EXPECT_NE(std::ranges::find(summary, std::vector<std::string>{"order", p.name}), summary.end());
    EXPECT_NE(std::ranges::find(
                  summary, std::vector<std::string>{"size", "0", "side, left", "40", "3", "4"}),
              summary.end());
    EXPECT_NE(std::ranges::find(
                  summary, std::vector<std::string>{"stock", "1", "", "60", "2", "5", "2", "4"}),
              summary.end());
    ASSERT_EQ(rows.size(), 1 + p.patterns.size());
    EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "2", "40 x 2, 12.5 x 1",
                                                 "0:0-40 0:40-80 2:80-92.5", "7.5", "92.50"}));
    EXPECT_EQ(rows[3][2], "12.5 x 4");
}

// The reader's warnings, for a reader of the plan that sees no standard error: in JSON a last
// member, in CSV a record each after the summary's own and before the sizes'; none without them.
TEST(PlanWriters, CarryTheOrdersWarningsOnlyWhereItGaveSome)
{
    order_plan p = two_stocks();
    EXPECT_FALSE(nlohmann::json::parse(optimum::plan_json(p)).contains("warnings"));
    EXPECT_EQ(optimum::plan_csv(p).find("# warning,"), std::string::npos);

    p.warnings = {"order.csv:1: ignoring the column 'Note'; the columns are width, demand and name",
                  "order.csv: --kerf 5 is wider than every piece (the widest is 3): is it in the "
                  "order's unit?"};
    const nlohmann::ordered_json d = nlohmann::ordered_json::parse(optimum::plan_json(p));
    EXPECT_EQ(d.at("warnings"), nlohmann::ordered_json(p.warnings));
    EXPECT_EQ(std::prev(d.end()).key(), "warnings");

    const std::string csv = optimum::plan_csv(p);
    std::vector<std::vector<std::string>> summary;
    for (std::size_t at = 0; at < csv.size() && csv.compare(at, 2, "# ") == 0;) {
        at += 2;
        summary.push_back(csv_record(csv, at));
    }
    std::vector<std::string> names;
    names.reserve(summary.size());
    for (const std::vector<std::string>& r : summary) {
        names.push_back(r.front());
    }
    const auto first = std::ranges::find(names, "warning");
    ASSERT_NE(first, names.end());
    const auto at = static_cast<std::size_t>(first - names.begin());
    ASSERT_LT(at + 2, summary.size());
    EXPECT_EQ(names[at - 1], "waste_percent");
    EXPECT_EQ(summary[at], (std::vector<std::string>{"warning", p.warnings[0]}));
    EXPECT_EQ(summary[at + 1], (std::vector<std::string>{"warning", p.warnings[1]}));
    EXPECT_EQ(names[at + 2], "size");
}

// two_stocks() as the partial plan of an order its stock cannot cover: two pieces of 30 more
// ordered than made, and three pieces of 120, which fit no stock; no size made beyond its demand.
order_plan short_of_stock()
{
    order_plan p = two_stocks();
    p.sizes[0].ordered = 4;
    p.sizes[1].ordered = 4;
    p.sizes[2].ordered = 6;
    p.sizes.push_back({"beam, long", "120", 120.0, 3, 0});
    p.relaxation = "none";
    p.relaxation_reached = false;
    p.lower_bound = "none";
    p.status = "infeasible";
    p.ended = "proven infeasible: a piece fits no stock";
    p.partial = true;
    p.pieces_cut = 12;
    p.width_cut = "295";
    p.width_ordered = "715";
    p.most_width_proven = true;
    p.least_cost_proven = false;
    p.uncovered = {{1, 2, {{1, 1, "2"}, {0, 1, "3"}}}, {3, 3, {}}};
    return p;
}

TEST(TextReport, TellsAPartialPlanAndWhatWouldCoverEachSizeLeftShort)
{
    const std::string report = report_of(short_of_stock());
    const std::string from_status = report.substr(report.find("status "));
    EXPECT_EQ(from_status.substr(0, from_status.find("plan rolls")),
              "status infeasible\n"
              "partial 12 of 17 pieces, width 295 of 715 cm; most width proven, least cost not "
              "proven\n"
              "uncovered top \"wide\": 2 of 4 left; 1 more roll of 60 (2) or 1 more roll of long "
              "(3)\n"
              "uncovered beam, long: 3 of 3 left; fits no stock\n");
    EXPECT_NE(report.find("cost 10\n"), std::string::npos);
    EXPECT_NE(report.find("size 120 (beam, long): made 0, ordered 3\n"), std::string::npos);
}

TEST(PlanJson, CarriesAPartialPlanAndItsUncoveredSizes)
{
    const nlohmann::json d = nlohmann::json::parse(optimum::plan_json(short_of_stock()));
    EXPECT_EQ(d.at("status"), "infeasible");
    EXPECT_TRUE(d.at("lower_bound").is_null());
    EXPECT_TRUE(d.at("relaxation").is_null());
    EXPECT_EQ(d.at("cost"), 10);
    EXPECT_EQ(d.at("partial"), (nlohmann::json{{"pieces_cut", 12},
                                               {"pieces", 17},
                                               {"width_cut", 295},
                                               {"width", 715},
                                               {"most_width_proven", true},
                                               {"least_cost_proven", false}}));
    const nlohmann::json& uncovered = d.at("uncovered");
    ASSERT_EQ(uncovered.size(), 2U);
    EXPECT_EQ(uncovered[0].at("size"), 1);
    EXPECT_EQ(uncovered[0].at("name"), "top \"wide\"");
    EXPECT_EQ(uncovered[0].at("width"), 30);
    EXPECT_EQ(uncovered[0].at("left"), 2);
    EXPECT_EQ(uncovered[0].at("fits_no_stock"), false);
    EXPECT_EQ(uncovered[0].at("rolls"),
              (nlohmann::json{
                  {{"stock", 1}, {"name", nullptr}, {"width", 60}, {"rolls", 1}, {"cost", 2}},
                  {{"stock", 0}, {"name", "long"}, {"width", 100}, {"rolls", 1}, {"cost", 3}}}));
    EXPECT_EQ(uncovered[1].at("fits_no_stock"), true);
    EXPECT_TRUE(uncovered[1].at("rolls").empty());
    // A plan of an order the stock covers has none.
    const nlohmann::json covered = nlohmann::json::parse(optimum::plan_json(two_stocks()));
    EXPECT_TRUE(covered.at("partial").is_null());
    EXPECT_TRUE(covered.at("uncovered").empty());
}

TEST(PlanCsv, CarriesAPartialPlanAndItsUncoveredSizes)
{
    const std::string csv = optimum::plan_csv(short_of_stock());
    std::vector<std::vector<std::string>> summary;
    for (std::size_t at = 0; at < csv.size() && csv.compare(at, 2, "# ") == 0;) {
        at += 2;
        summary.push_back(csv_record(csv, at));
    }
    const auto has = [&](const std::vector<std::string>& r) {
        return std::ranges::find(summary, r) != summary.end();
    };
    EXPECT_TRUE(has({"partial", "true", "12", "17", "295", "715", "true", "false"}));
    EXPECT_TRUE(has({"uncovered", "1", "top \"wide\"", "30", "2", "1:1:2 0:1:3"}));
    EXPECT_TRUE(has({"uncovered", "3", "beam, long", "120", "3", ""}));
    EXPECT_TRUE(has({"lower_bound", ""}));
    // The tests' reader takes them back as they were written.
    const read_plan back = plan_from_csv(csv);
    EXPECT_EQ(back.partial.value_or(read_partial{}).pieces_cut, 12);
    ASSERT_EQ(back.uncovered.size(), 2U);
    EXPECT_EQ(back.uncovered[0].rolls.size(), 2U);
    EXPECT_TRUE(back.uncovered[1].fits_no_stock);
}

// Bars of two stocks in one scale, the shorter roll shorter by its width; the same checks as
// the binary's drawings, on the plan read back from its own JSON.
TEST(DrawPlan, DrawsTwoStocksInOneScale)
{
    const order_plan p = two_stocks();
    const read_plan plan = plan_from_json(optimum::plan_json(p));
    const picture png = read_png_bytes(drawn(p, picture_format::png));
    const measured_picture m = measure(png);
    expect_pictures_show(plan, {m});
    ASSERT_EQ(m.bars.size(), 3U);
    EXPECT_NEAR(m.bars[1].length() * 100.0 / 60.0, m.bars[0].length(), 3.0);
}

TEST(DrawPlan, DrawsARunWithoutAPlanAndANameThatIsNotUtf8)
{
    order_plan p = two_stocks();
    p.name = "order-\xff.txt";
    p.sizes[0].name = "\xc3";
    p.has_plan = false;
    p.patterns.clear();
    for (const picture_format f : {picture_format::svg, picture_format::pdf, picture_format::png}) {
        EXPECT_FALSE(drawn(p, f).empty());
    }
    const measured_picture m = measure(read_png_bytes(drawn(p, picture_format::png)));
    EXPECT_TRUE(m.bars.empty());
    EXPECT_EQ(m.swatches.size(), p.sizes.size());
}

// Text wider than the page gives way rather than run off it: a file name keeps its end, a
// size's name its start, and every number stays whole.
TEST(DrawPlan, ShortensTextTooWideForThePage)
{
    order_plan p = two_stocks();
    p.name = std::string(400, 'd') + "/order.txt";
    p.sizes[0].name = "\u00e9" + std::string(300, 'n');
    p.ended = std::string(200, 'e');
    const picture png = read_png_bytes(drawn(p, picture_format::png));
    const measured_picture m = measure(png);
    EXPECT_TRUE(m.clear_edges);
    expect_pictures_show(plan_from_json(optimum::plan_json(p)), {m});
}

TEST(DrawPlan, ThrowsWhenTheBytesCannotBeWritten)
{
    for (const picture_format f : {picture_format::svg, picture_format::pdf, picture_format::png}) {
        EXPECT_THROW(optimum::draw_plan(two_stocks(), f, [](std::string_view) { return false; }),
                     optimum::drawing_error);
    }
}

// A plan longer than cairo's images can be at their usual scale is drawn smaller, whole.
TEST(DrawPlan, FitsAPlanTooLongForOneImageIntoIt)
{
    order_plan p = two_stocks();
    const optimum::plan_pattern one = p.patterns.front();
    p.patterns.assign(1500, one);
    const picture png = read_png_bytes(drawn(p, picture_format::png));
    EXPECT_LE(png.height, 32767);
    EXPECT_GT(png.height, 20000);
    const measured_picture m = measure(png);
    EXPECT_EQ(m.bars.size(), p.patterns.size());
    EXPECT_TRUE(m.clear_edges);
}

} // namespace
