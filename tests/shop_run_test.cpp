// Shop orders through the real binary: JSON and CSV orders, and the command line's kerf, trim,
// piece limit and stock on the other formats. Every report is checked against the order the test
// wrote, by the test's own arithmetic on the decimals as written; bad orders end with status 2
// and one line naming the place; the examples give the numbers and the reports the README and
// docs/orders.md quote; the field's
// text formats keep their report; and a run with no order says so when standard input was given.
#include "plan_check.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A decimal as written, in thousandths: the orders here have at most three places.
long long milli(const std::string& text)
{
    static const std::regex decimal{R"((\d+)(?:\.(\d{1,3}))?)"};
    std::smatch m;
    if (!std::regex_match(text, m, decimal)) {
        ADD_FAILURE() << "not a decimal of at most 3 places: '" << text << "'";
        return -1;
    }
    std::string fraction = m[2];
    fraction.resize(3, '0');
    return (std::stoll(m[1]) * 1000) + std::stoll(fraction);
}

struct test_stock {
    std::string name; // none if empty
    std::string width;
    std::optional<std::string> cost; // its width if none
    std::optional<long long> count;
};

struct test_piece {
    std::string name; // every piece of a test order is named, unless its order has no names
    std::string width;
    long long demand = 0;
};

struct test_shop {
    std::string unit;
    std::string kerf = "0";
    std::string trim = "0"; // at each roll's start
    int max_pieces = 0;
    std::vector<test_stock> stocks;
    std::vector<test_piece> pieces;
    // Each none if empty: no offcut is kept without a keep, and "trim" is one number without an
    // end trim. Initialised, so that the orders that leave them out need not name them.
    // NOLINTNEXTLINE(readability-redundant-member-init)
    std::string keep{};
    // NOLINTNEXTLINE(readability-redundant-member-init)
    std::string end_trim{};
    // NOLINTNEXTLINE(readability-redundant-member-init)
    std::string setup_cost{}; // none if empty
};

// A name as a JSON string: its quotes escaped (the names here hold no backslash).
std::string json_string(const std::string& name)
{
    std::string text = "\"";
    for (const char c : name) {
        text += c == '"' ? "\\\"" : std::string(1, c);
    }
    return text + "\"";
}

std::string json_of(const test_shop& o)
{
    std::string text = "{\n";
    if (!o.unit.empty()) {
        text += R"(  "unit": ")" + o.unit + "\",\n";
    }
    text += "  \"kerf\": " + o.kerf + ",\n  \"trim\": " +
            (o.end_trim.empty() ? o.trim : "[" + o.trim + ", " + o.end_trim + "]") + ",\n";
    if (!o.keep.empty()) {
        text += "  \"keep\": " + o.keep + ",\n";
    }
    if (!o.setup_cost.empty()) {
        text += "  \"setup_cost\": " + o.setup_cost + ",\n";
    }
    if (o.max_pieces > 0) {
        text += "  \"max_pieces\": " + std::to_string(o.max_pieces) + ",\n";
    }
    text += "  \"stock\": [\n";
    for (std::size_t k = 0; k < o.stocks.size(); ++k) {
        const test_stock& s = o.stocks[k];
        text += "    {";
        if (!s.name.empty()) {
            text += "\"name\": " + json_string(s.name) + ", ";
        }
        text += "\"width\": " + s.width;
        if (s.cost) {
            text += ", \"cost\": " + *s.cost;
        }
        if (s.count) {
            text += ", \"count\": " + std::to_string(*s.count);
        }
        text += k + 1 < o.stocks.size() ? "},\n" : "}\n";
    }
    text += "  ],\n  \"pieces\": [\n";
    for (std::size_t i = 0; i < o.pieces.size(); ++i) {
        const test_piece& p = o.pieces[i];
        text += "    {";
        if (!p.name.empty()) {
            text += "\"name\": " + json_string(p.name) + ", ";
        }
        text += "\"width\": " + p.width + ", \"demand\": " + std::to_string(p.demand);
        text += i + 1 < o.pieces.size() ? "},\n" : "}\n";
    }
    return text + "  ]\n}\n";
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out{path, std::ios::binary};
    out << text;
    ASSERT_TRUE(out.flush()) << path;
}

// What a plan line cuts on each roll: `count` pieces of a size by its name ("top x 2"), or of a
// width its rolls give to several sizes, with the pieces of each over all the rolls
// ("1205 x 2 (4 top, 6 bottom)").
struct cut_item {
    std::string what; // a name, or a width
    long long count = 0;
    std::vector<std::pair<std::string, long long>> names; // (name, pieces), for a width
};

// The report of a shop order, line by line.
struct plan_row {
    long long rolls = 0;
    std::string stock;
    std::vector<cut_item> cuts;
    std::string offcut; // none if empty
    std::string waste;
};

struct stock_row {
    std::string stock; // as the report names it: "NAME WIDTH UNIT"
    long long rolls = 0;
    std::optional<long long> of;
    std::string cost;
};

struct shop_report {
    std::map<std::string, std::string> facts; // "kerf" -> "3.2", ...
    std::vector<plan_row> plan;
    std::vector<stock_row> stocks;
    std::vector<std::string> uncovered;  // each `uncovered` line after its key
    std::vector<std::string> unexpected; // lines in none of the formats, or out of their place
};

// The lines of a report in their order; those in brackets may be left out. After `ended` come
// the totals, `size` lines one per size.
const std::vector<std::string> fact_order{"[job]",
                                          "sizes",
                                          "pieces",
                                          "[unit]",
                                          "kerf",
                                          "trim",
                                          "[keep]",
                                          "[max_pieces]",
                                          "relaxation",
                                          "lower_bound",
                                          "cost",
                                          "whole_rolls",
                                          "status",
                                          "[partial]",
                                          "[uncovered]",
                                          "plan",
                                          "stock",
                                          "ended",
                                          "distinct_patterns",
                                          "[setup_cost]",
                                          "[material_cost]",
                                          "[total_cost]",
                                          "[waste]",
                                          "[offcut]",
                                          "[size]"};

shop_report parse_report(const std::string& out)
{
    static const std::regex plan_re{
        R"(plan rolls = (\d+); stock (.+); cut (.+?)(?:; offcut (\S+))?; waste (\S+))"};
    static const std::regex cut_re{R"(([^,(]+) x (\d+)(?: \(([^)]+)\))?(?:, |$))"};
    static const std::regex name_re{R"((\d+) ([^,]+)(?:, |$))"};
    static const std::regex stock_re{R"(stock (.+): rolls (\d+)(?: of (\d+))?, cost (\S+))"};
    static const std::regex fact_re{R"(([a-z_]+) (.+))"};
    shop_report r;
    if (!out.empty() && out.back() != '\n') {
        r.unexpected.emplace_back("(no line end at the end)");
    }
    std::istringstream in{out};
    std::size_t next = 0; // in fact_order
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        std::string key;
        if (std::regex_match(line, m, plan_re)) {
            key = "plan";
            plan_row row{std::stoll(m[1]), m[2], {}, m[4], m[5]};
            const std::string cuts = m[3];
            for (std::sregex_iterator c{cuts.begin(), cuts.end(), cut_re}, end; c != end; ++c) {
                cut_item item{(*c)[1], std::stoll((*c)[2]), {}};
                const std::string names = (*c)[3];
                for (std::sregex_iterator n{names.begin(), names.end(), name_re}; n != end; ++n) {
                    item.names.emplace_back((*n)[2], std::stoll((*n)[1]));
                }
                row.cuts.push_back(std::move(item));
            }
            r.plan.push_back(std::move(row));
        } else if (std::regex_match(line, m, stock_re)) {
            key = "stock";
            stock_row row{m[1], std::stoll(m[2]), std::nullopt, m[4]};
            if (m[3].matched) {
                row.of = std::stoll(m[3]);
            }
            r.stocks.push_back(std::move(row));
        } else if (std::regex_match(line, m, fact_re)) {
            key = m[1];
            r.facts[key] = m[2];
            if (key == "uncovered") {
                r.uncovered.push_back(m[2]);
            }
        } else {
            r.unexpected.push_back(line);
            continue;
        }
        // Each key at or after the place of the last; plan and stock lines may repeat.
        std::size_t at = next;
        while (at < fact_order.size() && fact_order[at] != key &&
               fact_order[at] != "[" + key + "]") {
            ++at;
        }
        if (at == fact_order.size()) {
            r.unexpected.push_back(line + " (out of its place)");
            continue;
        }
        next = key == "plan" || key == "stock" || key == "size" || key == "uncovered" ? at : at + 1;
    }
    return r;
}

// The pieces of size i that one roll of stock k holds: n pieces and the n - 1 kerfs between them
// within the roll less the trim, and n within the piece limit.
long long pieces_per_roll(const test_shop& o, std::size_t k, std::size_t i)
{
    const long long usable = milli(o.stocks[k].width) - milli(o.trim);
    const long long width = milli(o.pieces[i].width);
    if (width > usable) {
        return 0;
    }
    long long n = (usable + milli(o.kerf)) / (width + milli(o.kerf));
    if (o.max_pieces > 0) {
        n = std::min<long long>(n, o.max_pieces);
    }
    return n;
}

// What the rolls of each stock an `uncovered` line offers add to the counts, one choice each.
struct offered_rolls {
    std::size_t stock = 0;
    long long rolls = 0;
};

// The report of an order the stock cannot cover, with the pieces `cut` of each size by its plan
// lines (checked against the stock already): no bound, no size cut beyond its demand, the
// `partial` line's pieces and widths those of the plan, and for each size left short, in the
// order's order, an `uncovered` line with its pieces left and, where some stock holds a piece,
// the fewest rolls of each such stock that hold them, the least cost first, at the stock's cost;
// and where none holds one, that it fits no stock. Returns the rolls each line offers.
std::vector<std::vector<offered_rolls>> expect_partial_bears_out(const test_shop& o,
                                                                 const shop_report& r,
                                                                 const std::vector<long long>& cut)
{
    const auto fact = [&r](const std::string& key) {
        const auto f = r.facts.find(key);
        return f == r.facts.end() ? std::string{"(none)"} : f->second;
    };
    EXPECT_EQ(fact("lower_bound"), "none");
    bool unfit = false;
    long long pieces = 0;
    long long pieces_cut = 0;
    long long width = 0;
    long long width_cut = 0;
    for (std::size_t i = 0; i < o.pieces.size(); ++i) {
        EXPECT_LE(cut[i], o.pieces[i].demand) << o.pieces[i].name << " cut beyond its demand";
        pieces += o.pieces[i].demand;
        pieces_cut += cut[i];
        width += o.pieces[i].demand * milli(o.pieces[i].width);
        width_cut += cut[i] * milli(o.pieces[i].width);
        bool fits = false;
        for (std::size_t k = 0; k < o.stocks.size(); ++k) {
            fits = fits || pieces_per_roll(o, k, i) > 0;
        }
        unfit = unfit || !fits;
    }
    EXPECT_EQ(fact("ended"), unfit ? "proven infeasible: a piece fits no stock"
                                   : "proven infeasible by the search");
    static const std::regex partial_re{
        R"((\d+) of (\d+) pieces, width (\S+) of (\S+)(?: \S+)?; most width (proven|not proven), )"
        R"(least cost (proven|not proven))"};
    std::smatch m;
    const std::string partial = fact("partial");
    if (std::regex_match(partial, m, partial_re)) {
        EXPECT_EQ(std::stoll(m[1]), pieces_cut);
        EXPECT_EQ(std::stoll(m[2]), pieces);
        EXPECT_EQ(milli(m[3]), width_cut);
        EXPECT_EQ(milli(m[4]), width);
    } else {
        ADD_FAILURE() << "partial " << partial;
    }

    static const std::regex uncovered_re{R"((.+): (\d+) of (\d+) left; (.+))"};
    static const std::regex rolls_re{R"((\d+) more rolls? of (.+) \((\S+)\))"};
    std::vector<std::vector<offered_rolls>> offers;
    std::size_t next = 0;
    for (std::size_t i = 0; i < o.pieces.size(); ++i) {
        if (cut[i] == o.pieces[i].demand) {
            continue;
        }
        const test_piece& piece = o.pieces[i];
        SCOPED_TRACE(piece.name);
        if (next == r.uncovered.size()) {
            ADD_FAILURE() << "no uncovered line";
            break;
        }
        const std::string& line = r.uncovered[next++];
        if (!std::regex_match(line, m, uncovered_re)) {
            ADD_FAILURE() << "uncovered " << line;
            continue;
        }
        EXPECT_EQ(m[1], piece.name.empty() ? piece.width : piece.name);
        const long long left = piece.demand - cut[i];
        EXPECT_EQ(std::stoll(m[2]), left);
        EXPECT_EQ(std::stoll(m[3]), piece.demand);
        std::vector<std::string> choices;
        const std::string rest = m[4];
        for (std::size_t from = 0; from <= rest.size();) {
            const std::size_t to = std::min(rest.find(" or ", from), rest.size());
            choices.push_back(rest.substr(from, to - from));
            from = to + 4;
        }
        std::vector<offered_rolls> offered;
        long long last_cost = -1;
        for (std::size_t k = 0; k < o.stocks.size(); ++k) {
            const long long per_roll = pieces_per_roll(o, k, i);
            if (per_roll == 0) {
                continue;
            }
            const test_stock& stock = o.stocks[k];
            const std::string name = stock.name.empty() ? stock.width : stock.name;
            const long long rolls = (left + per_roll - 1) / per_roll;
            const long long cost = rolls * milli(stock.cost.value_or(stock.width));
            const auto choice = std::ranges::find_if(choices, [&](const std::string& c) {
                return std::regex_match(c, m, rolls_re) && m[2] == name;
            });
            if (choice == choices.end()) {
                ADD_FAILURE() << "no rolls of " << name << " in " << line;
                continue;
            }
            std::regex_match(*choice, m, rolls_re);
            EXPECT_EQ(std::stoll(m[1]), rolls) << name;
            EXPECT_EQ(milli(m[3]), cost) << name;
            offered.push_back({k, rolls});
        }
        // Each choice a stock that holds the piece, in order of cost.
        if (offered.empty()) {
            EXPECT_EQ(choices, std::vector<std::string>{"fits no stock"});
        } else {
            EXPECT_EQ(choices.size(), offered.size()) << line;
        }
        for (const std::string& c : choices) {
            if (std::regex_match(c, m, rolls_re)) {
                EXPECT_GE(milli(m[3]), last_cost) << "not the least cost first: " << line;
                last_cost = milli(m[3]);
            }
        }
        offers.push_back(std::move(offered));
    }
    EXPECT_EQ(next, r.uncovered.size()) << "an uncovered line of a size the plan covers";
    return offers;
}

// What every report of a JSON or CSV order must bear out against the order as written: the
// facts it repeats; each plan line a pattern of a stock of the order whose pieces, the kerfs
// between them, both trims and the waste add up to the stock's width exactly; the stocks' rolls,
// counts and costs; every demand cut; a cost no lower than the bound; and with a setup cost, the
// material and the total of it and the settings. Returns the report.
shop_report expect_report_bears_out(const test_shop& o, const std::string& out)
{
    const shop_report r = parse_report(out);
    EXPECT_TRUE(r.unexpected.empty()) << "first stray line: " << r.unexpected.front() << "\n"
                                      << out;
    const auto fact = [&r](const std::string& key) {
        const auto f = r.facts.find(key);
        return f == r.facts.end() ? std::string{"(none)"} : f->second;
    };
    long long pieces = 0;
    std::map<std::string, std::size_t> piece_by_name;
    for (std::size_t i = 0; i < o.pieces.size(); ++i) {
        pieces += o.pieces[i].demand;
        piece_by_name[o.pieces[i].name.empty() ? o.pieces[i].width : o.pieces[i].name] = i;
    }
    EXPECT_EQ(fact("sizes"), std::to_string(o.pieces.size()));
    EXPECT_EQ(fact("pieces"), std::to_string(pieces));
    EXPECT_EQ(fact("unit"), o.unit.empty() ? "(none)" : o.unit);
    EXPECT_EQ(fact("kerf"), o.kerf);
    const bool end_trim = !o.end_trim.empty() && milli(o.end_trim) > 0;
    EXPECT_EQ(fact("trim"), end_trim ? o.trim + ":" + o.end_trim : o.trim);
    EXPECT_EQ(fact("max_pieces"), o.max_pieces > 0 ? std::to_string(o.max_pieces) : "(none)");
    EXPECT_EQ(fact("keep"), o.keep.empty() ? "(none)" : o.keep);

    const long long kerf = milli(o.kerf);
    const long long trim = milli(o.trim) + (end_trim ? milli(o.end_trim) : 0); // both ends
    std::vector<long long> rolls(o.stocks.size(), 0);
    std::vector<long long> cut(o.pieces.size(), 0);
    long long waste = 0;
    long long offcut = 0;
    long long offcuts = 0;
    long long material = 0;
    std::set<std::pair<std::string, std::map<long long, long long>>> settings;
    for (const plan_row& row : r.plan) {
        SCOPED_TRACE("plan line of " + std::to_string(row.rolls) + " rolls of " + row.stock);
        const auto stock = std::ranges::find_if(o.stocks, [&](const test_stock& s) {
            return (s.name.empty() ? s.width : s.name) == row.stock;
        });
        if (stock == o.stocks.end()) {
            ADD_FAILURE() << "no such stock";
            continue;
        }
        long long width = 0;
        long long n = 0;
        std::map<long long, long long> widths; // the pattern's pieces of each width, a roll
        for (const cut_item& item : row.cuts) {
            if (item.names.empty()) {
                const auto piece = piece_by_name.find(item.what);
                if (piece == piece_by_name.end()) {
                    ADD_FAILURE() << "no piece " << item.what;
                    continue;
                }
                const long long w = milli(o.pieces[piece->second].width);
                width += item.count * w;
                n += item.count;
                widths[w] += item.count;
                cut[piece->second] += row.rolls * item.count;
                continue;
            }
            // A width its rolls give to several pieces of it: every piece of the width, all
            // of them named.
            const long long w = milli(item.what);
            width += item.count * w;
            n += item.count;
            widths[w] += item.count;
            EXPECT_GE(item.names.size(), 2U) << item.what << " given to one piece, by width";
            long long named = 0;
            for (const auto& [name, pieces] : item.names) {
                const auto piece = piece_by_name.find(name);
                if (piece == piece_by_name.end()) {
                    ADD_FAILURE() << "no piece " << name;
                    continue;
                }
                EXPECT_EQ(milli(o.pieces[piece->second].width), w)
                    << name << " given pieces of another width";
                EXPECT_GE(pieces, 1) << name;
                cut[piece->second] += pieces;
                named += pieces;
            }
            EXPECT_EQ(named, row.rolls * item.count) << "the pieces of " << item.what << " named";
        }
        // One knife setting is one line, whatever names its pieces carry.
        EXPECT_TRUE(settings.emplace(row.stock, widths).second) << "a setting on two lines";
        EXPECT_GE(n, 1);
        if (o.max_pieces > 0) {
            EXPECT_LE(n, o.max_pieces);
        }
        const long long left = milli(stock->width) - trim - width - ((n - 1) * kerf);
        EXPECT_GE(left, 0) << "the pattern does not fit";
        // What the cut that parts the leftover from the last piece leaves of it is kept where it
        // is at least the keep long, and is something.
        const long long kept =
            !o.keep.empty() && left - kerf >= milli(o.keep) && left > kerf ? left - kerf : 0;
        EXPECT_EQ(row.offcut.empty() ? 0 : milli(row.offcut), kept);
        EXPECT_EQ(row.offcut.empty(), kept == 0);
        EXPECT_EQ(milli(row.waste), left - kept);
        waste += row.rolls * (left - kept);
        offcut += row.rolls * kept;
        offcuts += kept > 0 ? row.rolls : 0;
        material += row.rolls * milli(stock->width);
        rolls[static_cast<std::size_t>(stock - o.stocks.begin())] += row.rolls;
    }
    EXPECT_EQ(fact("distinct_patterns"), std::to_string(settings.size()));
    EXPECT_EQ(r.stocks.size(), o.stocks.size()) << out;
    if (r.stocks.size() != o.stocks.size()) {
        return r;
    }
    long long cost = 0;
    long long all_rolls = 0;
    for (std::size_t k = 0; k < o.stocks.size(); ++k) {
        const test_stock& s = o.stocks[k];
        const std::string name =
            (s.name.empty() ? "" : s.name + " ") + s.width + (o.unit.empty() ? "" : " " + o.unit);
        EXPECT_EQ(r.stocks[k].stock, name);
        EXPECT_EQ(r.stocks[k].rolls, rolls[k]) << name;
        EXPECT_EQ(r.stocks[k].of, s.count) << name;
        if (s.count) {
            EXPECT_LE(rolls[k], *s.count) << name;
        }
        const long long each = milli(s.cost.value_or(s.width));
        EXPECT_EQ(milli(r.stocks[k].cost), rolls[k] * each) << name;
        cost += rolls[k] * each;
        all_rolls += rolls[k];
    }
    const std::string status = fact("status");
    EXPECT_EQ(milli(fact("cost")), cost);
    EXPECT_EQ(fact("whole_rolls"), std::to_string(all_rolls));
    EXPECT_EQ(milli(fact("waste").substr(0, fact("waste").find(' '))), waste);
    if (status == "infeasible") {
        expect_partial_bears_out(o, r, cut);
        return r;
    }
    EXPECT_EQ(fact("partial"), "(none)");
    EXPECT_EQ(fact("uncovered"), "(none)");
    for (std::size_t i = 0; i < o.pieces.size(); ++i) {
        EXPECT_GE(cut[i], o.pieces[i].demand) << o.pieces[i].name;
    }
    EXPECT_LE(milli(fact("lower_bound")), cost);
    const bool setup = !o.setup_cost.empty() && milli(o.setup_cost) > 0;
    // With a setup cost the total is not proven least, whatever the material's bound.
    EXPECT_EQ(status == "optimal", !setup && milli(fact("lower_bound")) == cost) << status;
    EXPECT_EQ(milli(fact("waste").substr(0, fact("waste").find(' '))), waste);
    if (!setup) {
        EXPECT_EQ(fact("setup_cost"), "(none)");
        EXPECT_EQ(fact("total_cost"), "(none)");
    } else {
        EXPECT_EQ(fact("setup_cost"), o.setup_cost);
        EXPECT_EQ(fact("material_cost"), fact("cost"));
        EXPECT_EQ(milli(fact("total_cost")),
                  cost + (milli(o.setup_cost) * static_cast<long long>(r.plan.size())));
    }
    if (o.keep.empty()) {
        EXPECT_EQ(fact("offcut"), "(none)");
        return r;
    }
    // "841.6 (1.8%) in 4 pieces": the plan lines' sums.
    static const std::regex offcut_re{R"((\S+) \((\d+\.\d)%\) in (\d+) pieces?)"};
    std::smatch m;
    const std::string total = fact("offcut");
    EXPECT_TRUE(std::regex_match(total, m, offcut_re)) << total;
    if (m.size() == 4) {
        EXPECT_EQ(milli(m[1]), offcut);
        EXPECT_NEAR(std::stod(m[2]),
                    material > 0
                        ? 100.0 * static_cast<double>(offcut) / static_cast<double>(material)
                        : 0.0,
                    0.05 + 1e-9);
        EXPECT_EQ(std::stoll(m[3]), offcuts);
    }
    return r;
}

program_run run_order(const test_shop& o, const std::vector<std::string>& options = {})
{
    const temp_dir dir;
    const std::string path = dir.path() + "/order.json";
    write_file(path, json_of(o));
    std::vector<std::string> argv{OPTIMUM_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    return run_command(argv);
}

// The request's own order: two stock widths, one of them offcuts at cost 0, five in stock; kerf,
// trim and a piece limit; decimals.
const test_shop bars{"mm",
                     "3.2",
                     "12",
                     7,
                     {{"long bar", "6000", "6000", std::nullopt}, {"offcut", "2500", "0", 5}},
                     {{"rail", "1234.5", 40}, {"post", "870", 12}},
                     ""};

TEST(ShopOrderRun, ReportsAPlanThatTheOrderBearsOut)
{
    const program_run run = run_order(bars);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const shop_report r = expect_report_bears_out(bars, run.out);
    EXPECT_EQ(r.facts.at("status"), "optimal");
    EXPECT_EQ(r.facts.at("cost"), "54000");
}

// 0.1 + 0.2 is 0.3 exactly, where doubles make it 0.30000000000000004 and the two pieces would
// not fit the roll; and each number comes back with the places it was written with.
TEST(ShopOrderRun, ReadsDecimalsExactlyAndPrintsThemBackWithTheirPlaces)
{
    const test_shop exact{"m",
                          "0.000",
                          "0.00",
                          0,
                          {{"", "0.3", std::nullopt, std::nullopt}},
                          {{"tenth", "0.1", 3}, {"fifth", "0.20", 3}},
                          ""};
    const program_run run = run_order(exact);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const shop_report r = expect_report_bears_out(exact, run.out);
    EXPECT_EQ(r.facts.at("whole_rolls"), "3");
    ASSERT_EQ(r.plan.size(), 1U) << run.out;
    EXPECT_EQ(r.plan[0].waste, "0");
    EXPECT_EQ(r.facts.at("cost"), "0.9");
    EXPECT_NE(run.out.find("\nkerf 0.000\ntrim 0.00\n"), std::string::npos) << run.out;
}

// Bars squared at both ends, 10 at the start and 5 at the end, and a setup cost: two pieces of
// 992.4 and a kerf take 1988, which 2000 less the start trim holds and less both does not, so
// each bar cuts one of them and two of 400. Every format says both trims and the costs, each
// plan keeps its pieces between the trims, and --setup-cost stands in place of the order's.
TEST(ShopOrderRun, TrimsBothEndsOfEachBarAndPricesItsSettings)
{
    const test_shop squared{"mm",
                            "3.2",
                            "10",
                            0,
                            {{"bar", "2000", "12.50", std::nullopt}},
                            {{"long", "992.4", 3}, {"short", "400", 5}},
                            "",
                            "5",
                            "25"};
    const temp_dir dir;
    const std::string path = dir.path() + "/order.json";
    write_file(path, json_of(squared));
    const program_run run = run_command({OPTIMUM_BINARY, path});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const shop_report r = expect_report_bears_out(squared, run.out);
    EXPECT_EQ(r.facts.at("whole_rolls"), "3") << run.out;
    EXPECT_EQ(r.facts.at("total_cost"), "62.50") << run.out;
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const program_run plan = run_command({OPTIMUM_BINARY, "--format", format, path});
        ASSERT_EQ(plan.exit_status, 0) << plan.err;
        const read_plan p =
            std::string{format} == "json" ? plan_from_json(plan.out) : plan_from_csv(plan.out);
        EXPECT_EQ(p.version, 4);
        EXPECT_EQ(p.trim, 10.0);
        EXPECT_EQ(p.end_trim, 5.0);
        ASSERT_FALSE(p.patterns.empty());
        for (const read_pattern& pattern : p.patterns) {
            ASSERT_FALSE(pattern.cuts.empty());
            EXPECT_EQ(pattern.cuts.front().start, 10.0);
            EXPECT_LE(pattern.cuts.back().end, 1995.0) << "a piece in the end trim";
            EXPECT_NEAR(pattern.waste, 1995.0 - pattern.cuts.back().end, 1e-9);
        }
        const std::vector<std::string> costs =
            std::string{format} == "json"
                ? std::vector<std::string>{"\"setup_cost\": 25", "\"material_cost\": 37.5",
                                           "\"total_cost\": 62.5"}
                : std::vector<std::string>{"# setup_cost,25\n# material_cost,37.50\n"
                                           "# total_cost,62.50\n"};
        for (const std::string& text : costs) {
            EXPECT_NE(plan.out.find(text), std::string::npos) << text << "\n" << plan.out;
        }
    }
    // The command line's setup cost in place of the order's; 0 is none.
    test_shop cheaper = squared;
    cheaper.setup_cost = "10";
    const program_run ten = run_command({OPTIMUM_BINARY, "--setup-cost", "10", path});
    EXPECT_EQ(ten.exit_status, 0);
    EXPECT_EQ(expect_report_bears_out(cheaper, ten.out).facts.at("total_cost"), "47.50");
    test_shop none = squared;
    none.setup_cost.clear();
    const program_run zero = run_command({OPTIMUM_BINARY, "--setup-cost", "0", path});
    EXPECT_EQ(zero.exit_status, 0);
    EXPECT_EQ(expect_report_bears_out(none, zero.out).facts.at("status"), "optimal");
    const program_run json =
        run_command({OPTIMUM_BINARY, "--format", "json", "--setup-cost", "0", path});
    EXPECT_EQ(json.out.find("setup_cost"), std::string::npos) << json.out;
}

// An order that no plan can cover with the stock at hand is no error of the file: its report
// says so and names the piece, and the status is 3.
TEST(ShopOrderRun, StockThatCannotCoverTheOrderIsReportedWithStatusThree)
{
    const test_shop short_of_stock{
        "", "0", "0", 0, {{"pallet", "10", std::nullopt, 1}}, {{"beam", "6", 2}, {"block", "3", 1}},
        ""};
    const program_run run = run_order(short_of_stock);
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(run.err, "");
    const shop_report r = expect_report_bears_out(short_of_stock, run.out);
    EXPECT_EQ(r.facts.at("status"), "infeasible");
    // The one pallet cuts a beam and the block, the most width it can.
    EXPECT_EQ(r.uncovered,
              std::vector<std::string>{"beam: 1 of 2 left; 1 more roll of pallet (10)"});
    EXPECT_EQ(r.facts.at("whole_rolls"), "1");
}

// Orders the stock cannot cover, each for its own reason, through the binary.
struct short_case {
    const char* name;
    test_shop order;
};

void PrintTo(const short_case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<short_case> short_cases()
{
    return {
        // Three shelves to a board, ten shelves, three boards: one shelf left, one more board.
        {"OneRollTooFew",
         {"mm", "0", "0", 0, {{"board", "2440", "21.40", 3}}, {{"shelf", "800", 10}}}},
        // A beam longer than any bar: the posts alone, and the beam fits no stock.
        {"WiderThanEveryStock",
         {"mm",
          "3.2",
          "0",
          0,
          {{"bar", "6000", "42.50", std::nullopt}},
          {{"beam", "6500", 1}, {"post", "870", 12}}}},
        // The slab needs the long board, which holds one; the strips want the short ones.
        {"TwoSizesShortOnDifferentStocks",
         {"mm",
          "0",
          "0",
          0,
          {{"short", "1000", "3", 1}, {"long", "2000", "10", 1}},
          {{"slab", "1500", 2}, {"strip", "400", 4}}}},
        // The trim leaves 988 of each reel: the wide piece of 995 fits none.
        {"TrimMakesAPieceFitNoStock",
         {"mm",
          "0",
          "12",
          0,
          {{"reel", "1000", "5", std::nullopt}},
          {{"wide", "995", 1}, {"narrow", "300", 2}}}},
        // 500 + 3.2 + 500 is more than a bar: one half a bar, and two bars for three halves.
        {"KerfKeepsTwoPiecesOffOneRoll",
         {"mm", "3.2", "0", 0, {{"bar", "1000", "10", 2}}, {{"half", "500", 3}}}},
        // Two pieces a roll at most: three rolls cut six tapes of nine.
        {"PieceLimitLeavesPiecesShort",
         {"mm",
          "0",
          "0",
          2,
          {{"roll", "100", "5", 1}, {"small", "60", "2", 2}},
          {{"tape", "20", 9}}}},
    };
}

class ShortOfStock : public testing::TestWithParam<short_case> {};

INSTANTIATE_TEST_SUITE_P(Orders, ShortOfStock, testing::ValuesIn(short_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

// The report bears out the order: a partial plan within the counts, no size cut beyond its
// demand, each size left short with its rolls; the JSON plan says the same; and the cheapest
// rolls of every size, added to the counts, make an order the program covers, its report
// bearing that out.
TEST_P(ShortOfStock, ReportsThePartialPlanAndRollsThatCoverTheRest)
{
    const test_shop& order = GetParam().order;
    const program_run run = run_order(order);
    EXPECT_EQ(run.exit_status, 3);
    const shop_report r = expect_report_bears_out(order, run.out);
    ASSERT_EQ(r.facts.count("status"), 1U) << run.out;
    EXPECT_EQ(r.facts.at("status"), "infeasible");
    EXPECT_NE(r.facts.at("partial").find("most width proven, least cost proven"), std::string::npos)
        << r.facts.at("partial");

    std::vector<long long> cut(order.pieces.size(), 0);
    std::map<std::string, std::size_t> piece_by_name;
    for (std::size_t i = 0; i < order.pieces.size(); ++i) {
        piece_by_name[order.pieces[i].name] = i;
    }
    for (const plan_row& row : r.plan) {
        for (const cut_item& item : row.cuts) {
            // The orders here give each width one name.
            EXPECT_TRUE(item.names.empty()) << item.what;
            cut[piece_by_name.at(item.what)] += row.rolls * item.count;
        }
    }
    const std::vector<std::vector<offered_rolls>> offers = expect_partial_bears_out(order, r, cut);

    // The JSON plan: the same plan, pieces left and rolls.
    const program_run json_run = run_order(order, {"--format", "json"});
    EXPECT_EQ(json_run.exit_status, 3);
    const read_plan plan = plan_from_json(json_run.out);
    EXPECT_EQ(plan.version, 4);
    EXPECT_EQ(plan.status, "infeasible");
    EXPECT_FALSE(plan.lower_bound_known);
    EXPECT_EQ(std::llround(plan.cost.value_or(-1.0) * 1000.0), milli(r.facts.at("cost")));
    EXPECT_EQ(plan.patterns.size(), r.plan.size());
    const read_partial partial = plan.partial.value_or(read_partial{});
    EXPECT_TRUE(plan.partial.has_value());
    EXPECT_TRUE(partial.most_width_proven);
    EXPECT_TRUE(partial.least_cost_proven);
    ASSERT_EQ(plan.uncovered.size(), offers.size());
    for (std::size_t u = 0; u < offers.size(); ++u) {
        const read_uncovered& short_size = plan.uncovered[u];
        ASSERT_GE(short_size.size, 0);
        const auto i = static_cast<std::size_t>(short_size.size);
        EXPECT_EQ(short_size.left, order.pieces[i].demand - cut[i]);
        EXPECT_EQ(short_size.fits_no_stock, offers[u].empty());
        ASSERT_EQ(short_size.rolls.size(), offers[u].size());
        for (std::size_t k = 0; k < offers[u].size(); ++k) {
            EXPECT_GE(short_size.rolls[k].stock, 0);
            EXPECT_EQ(short_size.rolls[k].rolls,
                      std::ranges::find_if(offers[u], [&](const auto& o) {
                          return static_cast<long long>(o.stock) == short_size.rolls[k].stock;
                      })->rolls);
        }
    }

    // The cheapest rolls of each size left short, added to the counts: the program covers the
    // order. A piece that fits no stock is left out of it, as no roll of the order's holds it.
    test_shop more = order;
    more.pieces.clear();
    for (std::size_t i = 0; i < order.pieces.size(); ++i) {
        bool fits = false;
        for (std::size_t k = 0; k < order.stocks.size(); ++k) {
            fits = fits || pieces_per_roll(order, k, i) > 0;
        }
        if (fits) {
            more.pieces.push_back(order.pieces[i]);
        }
    }
    for (const std::vector<offered_rolls>& o : offers) {
        if (o.empty()) {
            continue;
        }
        // The first the report gives is the cheapest.
        long long least = -1;
        offered_rolls cheapest{};
        for (const offered_rolls& choice : o) {
            const test_stock& st = order.stocks[choice.stock];
            const long long cost = choice.rolls * milli(st.cost.value_or(st.width));
            if (least < 0 || cost < least) {
                least = cost;
                cheapest = choice;
            }
        }
        std::optional<long long>& count = more.stocks[cheapest.stock].count;
        if (count) {
            *count += cheapest.rolls;
        }
    }
    const program_run covered = run_order(more);
    EXPECT_EQ(covered.exit_status, 0) << covered.out;
    const shop_report c = expect_report_bears_out(more, covered.out);
    EXPECT_NE(c.facts.at("status"), "infeasible");
}

// With a setup cost, an order the stock cannot cover gets its partial plan's total: its cost
// and the setup cost of each of its patterns.
TEST(ShopOrderRun, ASetupCostIsAddedToThePartialPlansCost)
{
    const program_run run = run_command(
        {OPTIMUM_BINARY, "--setup-cost", "5", std::string{EXAMPLES} + "/timber-yard.json"});
    EXPECT_EQ(run.exit_status, 3);
    const shop_report r = parse_report(run.out);
    EXPECT_TRUE(r.unexpected.empty()) << run.out;
    ASSERT_EQ(r.facts.count("total_cost"), 1U) << run.out;
    const long long patterns = std::stoll(r.facts.at("distinct_patterns"));
    EXPECT_GE(patterns, 1);
    EXPECT_EQ(milli(r.facts.at("total_cost")), milli(r.facts.at("cost")) + (patterns * 5000));
    EXPECT_EQ(r.facts.at("setup_cost"), "5");
}

// A piece that fits no stock is no error of the file: one line on standard error says so, as
// the order is read, and the report lists it uncovered, with the status 3.
struct unfit_case {
    const char* name;
    std::string text; // written to order.json (or order.csv, with `csv`)
    std::vector<std::string> options;
    const char* warning; // after "perfect_rolls_optimum: "
    const char* uncovered;
    bool csv = false;
    std::optional<std::string> stock_table = std::nullopt; // written to stock.csv beside it
};

void PrintTo(const unfit_case& c, std::ostream* os)
{
    *os << c.name;
}

class UnfitPiece : public testing::TestWithParam<unfit_case> {};

INSTANTIATE_TEST_SUITE_P(
    Orders, UnfitPiece,
    testing::ValuesIn(std::vector<unfit_case>{
        {"FitsNoStock",
         "{\n  \"trim\": 10,\n  \"stock\": [{\"width\": 6000}],\n"
         "  \"pieces\": [{\"name\": \"beam\", \"width\": 5995, \"demand\": 1}]\n}\n",
         {},
         "order.json:4: piece \"beam\" (width 5995) fits no stock: the stock, less the trim, "
         "is 5990; it is left uncut",
         "beam: 1 of 1 left; fits no stock"},
        {"StockFileWidthTooNarrow",
         "width,demand\n10,2\n",
         {"--stock-file", "stock.csv"},
         "order.csv:2: the piece of width 10 fits no stock: the widest is 5; it is left uncut",
         "10: 2 of 2 left; fits no stock",
         true,
         "width\n5\n4\n"},
        {"CsvWiderThanTheStock",
         "width;demand\n10;2\n150,5;1\n",
         {"--stock", "100"},
         "order.csv:3: the piece of width 150.5 fits no stock: the stock is 100; it is left "
         "uncut",
         "150.5: 1 of 1 left; fits no stock",
         true},
    }),
    [](const auto& info) { return std::string{info.param.name}; });

// Run from the order's directory, so that the warning names the file as it was given.
TEST_P(UnfitPiece, IsWarnedOfAndReportedUncoveredWithStatusThree)
{
    const unfit_case& c = GetParam();
    const temp_dir dir;
    const std::string file = c.csv ? "order.csv" : "order.json";
    write_file(dir.path() + "/" + file, c.text);
    if (c.stock_table) {
        write_file(dir.path() + "/stock.csv", *c.stock_table);
    }
    std::vector<std::string> argv{
        "sh", "-c", R"(cd "$1" && shift 2 && exec "$0" "$@")", OPTIMUM_BINARY, dir.path(), "-"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(file);
    const program_run run = run_command(argv);
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(run.err, std::string{"perfect_rolls_optimum: "} + c.warning + "\n");
    const shop_report r = parse_report(run.out);
    EXPECT_TRUE(r.unexpected.empty()) << run.out;
    EXPECT_EQ(r.facts.at("status"), "infeasible");
    EXPECT_EQ(r.facts.at("ended"), "proven infeasible: a piece fits no stock");
    EXPECT_NE(std::ranges::find(r.uncovered, c.uncovered), r.uncovered.end()) << run.out;
}

// Keeps a document current: the shop's orders in examples/, as docs/orders.md's table lists them
// with their options: each report bears out its order, and the numbers the table quotes are what
// the program prints.
struct quoted_example {
    std::string file;
    std::vector<std::string> options;
    std::vector<std::string> numbers; // relaxation, lower_bound, cost, whole_rolls, status
};

std::vector<quoted_example> quoted_examples()
{
    const std::string text = read_file(ORDERS_PAGE);
    const std::string start = "<!-- shop examples:";
    const std::size_t from = text.find(start);
    const std::size_t to = text.find("<!-- end of shop examples -->");
    if (from == std::string::npos || to == std::string::npos) {
        ADD_FAILURE() << "no table of the shop's examples in docs/orders.md";
        return {};
    }
    std::vector<quoted_example> rows;
    std::istringstream in{text.substr(from, to - from)};
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("| `")) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream row{line.substr(1)};
        for (std::string cell; std::getline(row, cell, '|');) {
            const std::size_t first = cell.find_first_not_of(" `");
            const std::size_t last = cell.find_last_not_of(" `");
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        if (cells.size() < 7) {
            ADD_FAILURE() << "a short row: " << line;
            continue;
        }
        quoted_example e{cells[0], {}, {cells.begin() + 2, cells.begin() + 7}};
        std::istringstream options{cells[1]};
        for (std::string option; options >> option;) {
            e.options.push_back(option);
        }
        rows.push_back(std::move(e));
    }
    return rows;
}

// Each shop's order in examples/ as the test reads it, by its file's name.
std::map<std::string, test_shop> shop_examples()
{
    return {
        {"timber.json",
         {"mm",
          "3.2",
          "0",
          0,
          {{"bar 6 m", "6000", "42.50", std::nullopt},
           {"bar 4.8 m", "4800", "32.90", std::nullopt}},
          {{"joist", "3600", 8},
           {"rafter", "2450", 12},
           {"brace", "1800", 6},
           {"nogging", "600", 30}},
          ""}},
        {"timber-yard.json",
         {"mm",
          "3.2",
          "0",
          0,
          {{"bar 6 m", "6000", "42.50", 2}, {"bar 4.8 m", "4800", "32.90", 14}},
          {{"joist", "3600", 8},
           {"rafter", "2450", 12},
           {"brace", "1800", 6},
           {"nogging", "600", 30}}}},
        {"paper.json",
         {"mm",
          "0",
          "12",
          6,
          {{"jumbo", "2520", std::nullopt, std::nullopt}, {"offcut", "1600", "0", 3}},
          {{"A4 reel", "630", 40},
           {"A3 reel", "420", 36},
           {"label", "250", 30},
           {"narrow", "160", 24}},
          ""}},
        {"steel.json",
         {"mm",
          "2.5",
          "0",
          0,
          {{"bar", "6000", std::nullopt, std::nullopt}},
          {{"strut", "1234.5", 20},
           {"tie", "876.25", 15},
           {"cleat", "512.75", 30},
           {"post", "2999.5", 4}},
          ""}},
        {"joinery.json",
         {"mm",
          "3.2",
          "10",
          0,
          {{"board", "2440", "21.40", std::nullopt}},
          {{"side", "880", 12},
           {"shelf", "1168.6", 10},
           {"top", "1205", 6},
           {"door rail", "560", 12},
           {"drawer front", "396", 10},
           {"drawer side", "450", 10}},
          "150"}},
        {"shelves.csv",
         {"",
          "3",
          "0",
          0,
          {{"", "2440", std::nullopt, std::nullopt}},
          {{"side", "1800", 4}, {"shelf", "762.5", 10}, {"top", "800", 2}, {"plinth", "762.5", 2}},
          ""}},
        {"cabinet.json",
         {"mm",
          "3.2",
          "10",
          0,
          {{"board", "2440", "21.40", std::nullopt}, {"long board", "3050", "26.00", 4}},
          {{"top", "1205", 4},
           {"side", "720", 8},
           {"bottom", "1205", 4},
           {"shelf", "1168.6", 4},
           {"back rail", "1205", 2},
           {"door", "716", 8}}}},
    };
}

TEST(ShopExamples, GiveTheNumbersTheOrdersPageQuotes)
{
    const std::map<std::string, test_shop> orders = shop_examples();
    const std::vector<quoted_example> rows = quoted_examples();
    EXPECT_EQ(rows.size(), orders.size());
    for (const quoted_example& row : rows) {
        SCOPED_TRACE(row.file);
        const auto order = orders.find(row.file);
        ASSERT_NE(order, orders.end()) << "the test does not know this example";
        std::vector<std::string> argv{OPTIMUM_BINARY};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back(std::string{EXAMPLES} + "/" + row.file);
        const program_run run = run_command(argv);
        EXPECT_EQ(run.exit_status, row.numbers.back() == "infeasible" ? 3 : 0);
        EXPECT_EQ(run.err, "");
        const shop_report r = expect_report_bears_out(order->second, run.out);
        const std::vector<std::string> keys{"relaxation", "lower_bound", "cost", "whole_rolls",
                                            "status"};
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const auto fact = r.facts.find(keys[k]);
            ASSERT_NE(fact, r.facts.end()) << keys[k];
            EXPECT_EQ(fact->second, row.numbers[k]) << keys[k];
        }
    }
}

// A report a document quotes between the markers "<!-- report of examples/FILE, ... -->" and
// "<!-- end of report -->": the file, the order shown in a ```json block if any, and the report
// of its ```text block with each line's note ("   <- ...") taken off.
struct quoted_report {
    std::string file;
    std::optional<std::string> order;
    std::string report;
};

// The fenced block of `kind` in `text`, or none.
std::optional<std::string> fenced(const std::string& text, const std::string& kind)
{
    const std::string open = "```" + kind + "\n";
    const std::size_t from = text.find(open);
    if (from == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = from + open.size();
    const std::size_t end = text.find("```\n", start);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(start, end - start);
}

std::vector<quoted_report> quoted_reports(const std::string& page)
{
    const std::string text = read_file(page);
    const std::string start = "<!-- report of examples/";
    const std::string stop = "<!-- end of report -->";
    std::vector<quoted_report> reports;
    for (std::size_t from = text.find(start); from != std::string::npos;
         from = text.find(start, from + start.size())) {
        const std::size_t name = from + start.size();
        const std::size_t to = text.find(stop, name);
        const std::size_t comma = text.find(',', name);
        if (to == std::string::npos || comma == std::string::npos || comma > to) {
            ADD_FAILURE() << page << ": a report's markers are not whole, at " << from;
            break;
        }
        const std::string quoted = text.substr(name, to - name);
        quoted_report r{text.substr(name, comma - name), fenced(quoted, "json"), {}};
        const std::optional<std::string> report = fenced(quoted, "text");
        if (!report) {
            ADD_FAILURE() << page << ": no report of " << r.file;
            continue;
        }
        std::istringstream lines{*report};
        for (std::string line; std::getline(lines, line);) {
            if (const std::size_t note = line.find(" <- "); note != std::string::npos) {
                line.erase(line.find_last_not_of(' ', note) + 1);
            }
            r.report += line + "\n";
        }
        reports.push_back(std::move(r));
    }
    return reports;
}

// Keeps the documents current: the order and the report of examples/timber.json on the README's
// first screen, and the reports docs/orders.md explains line by line, are the files and what this
// build prints for them. A GLPK that breaks the ties among optimal plans otherwise fails this
// test alone: paste the reports anew from `perfect_rolls_optimum`.
TEST(DocumentIsCurrent, ReportsThePagesShowAreWhatThisBuildPrints)
{
    struct page_case {
        const char* page;
        std::vector<std::string> files; // the examples it quotes, in order
        std::vector<bool> with_orders;  // each shown with its order
    };
    const std::vector<page_case> cases{
        {README, {"timber.json"}, {true}},
        {ORDERS_PAGE,
         {"textbook.txt", "timber.json", "cabinet.json", "joinery.json", "timber-yard.json"},
         {false, false, false, false, true}},
    };
    const std::map<std::string, test_shop> shops = shop_examples();
    for (const page_case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::vector<quoted_report> reports = quoted_reports(c.page);
        std::vector<std::string> files;
        files.reserve(reports.size());
        for (const quoted_report& r : reports) {
            files.push_back(r.file);
        }
        ASSERT_EQ(files, c.files);
        for (std::size_t k = 0; k < reports.size(); ++k) {
            const quoted_report& r = reports[k];
            SCOPED_TRACE(r.file);
            const std::string path = std::string{EXAMPLES} + "/" + r.file;
            EXPECT_EQ(r.order.has_value(), c.with_orders[k]);
            if (r.order) {
                EXPECT_EQ(*r.order, read_file(path)) << "the order shown is not the file";
            }
            const program_run run = run_command({OPTIMUM_BINARY, path});
            const bool infeasible = run.out.find("\nstatus infeasible\n") != std::string::npos;
            EXPECT_EQ(run.exit_status, infeasible ? 3 : 0);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(r.report, run.out) << "paste the report anew from perfect_rolls_optimum";
            if (const auto shop = shops.find(r.file); shop != shops.end()) {
                expect_report_bears_out(shop->second, run.out);
            }
        }
    }
}

// The same order as a CSV file the way spreadsheets write it (a byte-order mark, semicolons,
// decimal commas, quoted names, CRLF, an empty row at the end), and as JSON: the same report.
TEST(ShopOrderRun, ACsvOrderIsReadAsSpreadsheetsWriteIt)
{
    const test_shop shelves{
        "",
        "3",
        "10",
        4,
        {{"", "2440", std::nullopt, std::nullopt}, {"", "1220", std::nullopt, std::nullopt}},
        {{"side; left", "1800", 2}, {"shelf \"deep\"", "762.5", 6}, {"back", "1200", 3}},
        ""};
    const std::string csv = "\xEF\xBB\xBFName;WIDTH;demand\r\n"
                            "\"side; left\";1800;2\r\n"
                            "\"shelf \"\"deep\"\"\"; 762,5 ;6\r\n"
                            "back;1200;3\r\n"
                            ";;\r\n";
    const temp_dir dir;
    write_file(dir.path() + "/order.csv", csv);
    write_file(dir.path() + "/order.json", json_of(shelves));
    const std::vector<std::string> options{"--stock", "2440",   "--stock", "1220",         "--kerf",
                                           "3",       "--trim", "10",      "--max-pieces", "4"};
    std::vector<std::string> argv{OPTIMUM_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(dir.path() + "/order.csv");
    const program_run from_csv = run_command(argv);
    EXPECT_EQ(from_csv.exit_status, 0);
    EXPECT_EQ(from_csv.err, "");
    expect_report_bears_out(shelves, from_csv.out);
    const program_run from_json = run_order(shelves);
    EXPECT_EQ(from_json.out, from_csv.out);
}

// A CSV order's stock from --stock with a cost and a count and from a stock table, its unit from
// its header, a column it does not know named once on standard error: the report of the same
// order as JSON.
TEST(ShopOrderRun, ACsvOrderTakesItsStockFromTheCommandLineAndAStockFile)
{
    const test_shop shelves{"mm",
                            "3.175",
                            "0",
                            0,
                            {{"", "3050", "29.95", 6}, {"offcut", "2440", "0", 2}},
                            {{"shelf", "600", 9}, {"side", "762.5", 4}, {"back", "1200.25", 3}},
                            ""};
    const temp_dir dir;
    write_file(dir.path() + "/order.csv", "sep=;\nName;Width (mm);Quantity;Note\nshelf;600;9;oak\n"
                                          "side;762,5;4;\nback;1200,25;3;x\n");
    write_file(dir.path() + "/stock.csv", "name\twidth [mm]\tcost\tcount\noffcut\t2440\t0\t2\n");
    const program_run from_csv = run_command(
        {"sh", "-c", R"(cd "$1" && shift 2 && exec "$0" "$@")", OPTIMUM_BINARY, dir.path(), "-",
         "--stock", "3050:29.95:6", "--stock-file", "stock.csv", "--kerf", "3.175", "order.csv"});
    EXPECT_EQ(from_csv.exit_status, 0);
    EXPECT_EQ(from_csv.err, "perfect_rolls_optimum: order.csv:2: ignoring the column 'Note'; the "
                            "columns are width, demand and name\n");
    expect_report_bears_out(shelves, from_csv.out);
    const program_run from_json = run_order(shelves);
    EXPECT_EQ(from_json.out, from_csv.out);
}

// Widths to thousandths on boards of 2440: exact positions, in the order's own places.
TEST(ShopOrderRun, AKerfInThousandthsLeavesEveryPositionExact)
{
    const temp_file order;
    write_file(order.path(), R"({"unit": "mm", "kerf": 3.175,
  "stock": [{"width": 2440}], "pieces": [{"width": 600, "demand": 4}]})");
    const program_run run = run_command({OPTIMUM_BINARY, "--format", "csv", order.path()});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("0:0-600 0:603.175-1203.175 0:1206.35-1806.35 0:1809.525-2409.525,"
                           "30.475,"),
              std::string::npos)
        << run.out;
}

// A job's name: the text report's first line, the JSON and CSV plans, the drawing's title.
// An order that keeps offcuts, in every format: the text report bears the order out by the
// test's arithmetic on its decimals, the JSON and CSV plans by theirs on the positions along each
// roll, and the three give each pattern the same offcut and waste, and the same totals. The
// joinery's plan keeps offcuts of 210.4 from leftovers of 213.6; three pieces of 300 leave 90 of
// a bar of 1000 with a kerf of 5, an offcut of 85 kept by a keep of 85 and not by one of 86; the
// bar squared at its end by 20 leaves 70 before the end trim, an offcut of 65 that ends where the
// trim starts, kept by a keep of 65 and not by one of 66.
TEST(ShopOrderRun, OffcutsAgreeInTextJsonAndCsvAndAddUpWithTheWaste)
{
    struct keep_case {
        test_shop order;
        bool kept; // whether the plan keeps an offcut
    };
    const auto with_keep = [](test_shop o, const std::string& keep) {
        o.keep = keep;
        return o;
    };
    const test_shop joinery = shop_examples().at("joinery.json");
    const test_shop bar{
        "mm", "5", "0", 0, {{"bar", "1000", std::nullopt, std::nullopt}}, {{"rail", "300", 3}}, ""};
    test_shop squared = bar;
    squared.end_trim = "20";
    const std::vector<keep_case> cases{
        {with_keep(joinery, "150"), true}, {with_keep(joinery, "210.4"), true},
        {with_keep(bar, "85"), true},      {with_keep(bar, "86"), false},
        {with_keep(squared, "65"), true},  {with_keep(squared, "66"), false}};
    for (const keep_case& c : cases) {
        SCOPED_TRACE(c.order.stocks.front().name + ", keep " + c.order.keep);
        const temp_dir dir;
        const std::string path = dir.path() + "/order.json";
        write_file(path, json_of(c.order));
        const program_run text = run_command({OPTIMUM_BINARY, path});
        ASSERT_EQ(text.exit_status, 0) << text.err;
        const shop_report r = expect_report_bears_out(c.order, text.out);
        ASSERT_FALSE(r.plan.empty());
        EXPECT_EQ(
            std::ranges::any_of(r.plan, [](const plan_row& row) { return !row.offcut.empty(); }),
            c.kept)
            << text.out;
        for (const char* format : {"json", "csv"}) {
            SCOPED_TRACE(format);
            const program_run run = run_command({OPTIMUM_BINARY, "--format", format, path});
            ASSERT_EQ(run.exit_status, 0) << run.err;
            const read_plan p =
                std::string{format} == "json" ? plan_from_json(run.out) : plan_from_csv(run.out);
            EXPECT_EQ(p.keep, std::stod(c.order.keep));
            expect_offcuts_bear_out(p, std::stod(c.order.kerf));
            ASSERT_EQ(p.patterns.size(), r.plan.size());
            for (std::size_t n = 0; n < p.patterns.size(); ++n) {
                SCOPED_TRACE("pattern " + std::to_string(n + 1));
                EXPECT_EQ(p.patterns[n].rolls, r.plan[n].rolls);
                EXPECT_NEAR(p.patterns[n].waste, std::stod(r.plan[n].waste), 1e-9);
                const std::optional<read_offcut>& offcut = p.patterns[n].offcut;
                EXPECT_EQ(offcut.has_value(), !r.plan[n].offcut.empty());
                if (offcut && !r.plan[n].offcut.empty()) {
                    EXPECT_NEAR(offcut->width, std::stod(r.plan[n].offcut), 1e-9);
                }
            }
            const std::string offcut = r.facts.at("offcut");
            EXPECT_NEAR(p.offcut.value_or(-1.0), std::stod(offcut.substr(0, offcut.find(' '))),
                        1e-9);
            EXPECT_EQ(std::to_string(p.offcuts.value_or(-1)),
                      offcut.substr(offcut.find(" in ") + 4,
                                    offcut.rfind(' ') - offcut.find(" in ") - 4));
            const std::string waste = r.facts.at("waste");
            EXPECT_NEAR(p.waste, std::stod(waste.substr(0, waste.find(' '))), 1e-9);
        }
    }
}

// A partial plan keeps its offcuts by the rule of any plan: one bar of 1000, squared at its end
// by 20, for four rails of 300 with a kerf of 5 cuts three, and leaves 70 before the end trim,
// an offcut of 65 from 915 to 980 and a waste of 5, in every format, exit status 3.
TEST(ShopOrderRun, APartialPlanKeepsItsOffcuts)
{
    const test_shop one_bar{
        "mm", "5", "0", 0, {{"bar", "1000", std::nullopt, 1}}, {{"rail", "300", 4}}, "65", "20"};
    const temp_dir dir;
    const std::string path = dir.path() + "/order.json";
    write_file(path, json_of(one_bar));
    const program_run text = run_command({OPTIMUM_BINARY, path});
    EXPECT_EQ(text.exit_status, 3) << text.err;
    const shop_report r = expect_report_bears_out(one_bar, text.out);
    ASSERT_EQ(r.plan.size(), 1U) << text.out;
    EXPECT_EQ(r.plan[0].offcut, "65");
    EXPECT_EQ(r.plan[0].waste, "5");
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const program_run run = run_command({OPTIMUM_BINARY, "--format", format, path});
        EXPECT_EQ(run.exit_status, 3) << run.err;
        const read_plan p =
            std::string{format} == "json" ? plan_from_json(run.out) : plan_from_csv(run.out);
        EXPECT_TRUE(p.partial.has_value());
        EXPECT_EQ(p.end_trim, 20.0);
        expect_offcuts_bear_out(p, 5.0);
        ASSERT_EQ(p.patterns.size(), 1U);
        ASSERT_TRUE(p.patterns[0].offcut.has_value());
        const read_offcut offcut = p.patterns[0].offcut.value_or(read_offcut{});
        EXPECT_EQ(offcut.width, 65.0);
        EXPECT_EQ(offcut.start, 915.0);
        EXPECT_EQ(offcut.end, 980.0);
    }
}

TEST(ShopOrderRun, AJobsNameIsShownWithThePlan)
{
    const temp_dir dir;
    const std::string order = dir.path() + "/order.json";
    write_file(order, R"({"name": "Kitchen 42", "stock": [{"width": 100}],
  "pieces": [{"width": 45, "demand": 2}]})");
    const program_run text = run_command({OPTIMUM_BINARY, order});
    EXPECT_EQ(text.exit_status, 0);
    EXPECT_EQ(text.out.substr(0, 20), "job Kitchen 42\nsizes");
    const program_run json = run_command({OPTIMUM_BINARY, "--format", "json", order});
    EXPECT_NE(json.out.find(R"("job": "Kitchen 42")"), std::string::npos) << json.out;
    const program_run csv = run_command({OPTIMUM_BINARY, "--format", "csv", order});
    EXPECT_NE(csv.out.find("# order," + order + "\n# job,Kitchen 42\n"), std::string::npos)
        << csv.out;
    const std::string picture = dir.path() + "/plan.pdf";
    const program_run drawn = run_command({OPTIMUM_BINARY, "--draw", picture, order});
    EXPECT_EQ(drawn.exit_status, 0);
    const program_run title = run_command({"pdftotext", picture, "-"});
    ASSERT_EQ(title.exit_status, 0) << title.err;
    // A long title keeps the job's name, and as much of the file's as it has room for.
    EXPECT_EQ(title.out.substr(0, 17), "Kitchen 42 \u00b7 " + order.substr(0, 3));
}

// A kerf wider than the pieces reads as a slip of the unit: one line, and the run goes on.
TEST(ShopOrderRun, AKerfWiderThanThePiecesIsWarnedOf)
{
    const temp_dir dir;
    write_file(dir.path() + "/order.csv", "width,demand\n3,2\n");
    const program_run run =
        run_command({"sh", "-c", R"(cd "$1" && shift 2 && exec "$0" "$@")", OPTIMUM_BINARY,
                     dir.path(), "-", "--stock", "100", "--kerf", "5", "order.csv"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "perfect_rolls_optimum: order.csv: --kerf 5 is wider than every piece (the "
                       "widest is 3): is it in the order's unit?\n");
    EXPECT_NE(run.out.find("status optimal"), std::string::npos) << run.out;
}

// A text order with the kerf, trim and piece limit of the command line: the report in the
// order's terms, its pieces named by their widths.
// A text order stays in rolls whatever the command line adds to it: its one stock costs a roll
// each, as the same order in JSON with a cost of 1 does.
TEST(ShopOrderRun, TheCommandLineGivesATextOrderItsKerfTrimAndPieceLimit)
{
    const test_shop as_json{"",
                            "1.5",
                            "4",
                            3,
                            {{"", "100", "1", std::nullopt}},
                            {{"", "45", 97}, {"", "36", 610}, {"", "31", 395}, {"", "14", 211}},
                            ""};
    for (const char* text : {"4\n100\n45 97\n36 610\n31 395\n14 211\n",
                             "\xEF\xBB\xBF"
                             "4\r\n100\r\n45 97\r\n36 610\r\n31 395\r\n14 211\r\n"}) {
        const temp_file order;
        write_file(order.path(), text);
        const program_run run = run_command(
            {OPTIMUM_BINARY, "--kerf", "1.5", "--trim", "4", "--max-pieces", "3", order.path()});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, "");
        expect_report_bears_out(as_json, run.out);
    }
}

// Orders that give one width under two or three names, beside other sizes, with a kerf and a
// trim, on several stocks, with a piece named by its width: the solver sees one size per width,
// and every format hands each name its pieces back by the rule, against the order as written.
struct shared_case {
    const char* name;
    test_shop order;
    std::vector<std::string> lines; // lines the text report must hold, where one plan alone fits
};

void PrintTo(const shared_case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<shared_case> shared_cases()
{
    return {
        // One roll takes a piece of each: the line names them both.
        {"TwoNamesOnOneRoll",
         {"",
          "0",
          "0",
          0,
          {{"", "100", std::nullopt, std::nullopt}},
          {{"top", "50", 1}, {"bottom", "50", 1}}},
         {"plan rolls = 1; stock 100; cut 50 x 2 (1 top, 1 bottom); waste 0", "distinct_patterns 1",
          "size 50 (top): made 1, ordered 1", "size 50 (bottom): made 1, ordered 1"}},
        // Five pieces two to a roll: the sixth is the last name's surplus.
        {"SurplusToTheLastName",
         {"",
          "0",
          "0",
          0,
          {{"", "100", std::nullopt, std::nullopt}},
          {{"a", "50", 3}, {"b", "50", 2}}},
         {"plan rolls = 3; stock 100; cut 50 x 2 (3 a, 3 b); waste 0",
          "size 50 (a): made 3, ordered 3", "size 50 (b): made 3, ordered 2"}},
        // Three names of 1205, written three ways, among other sizes; a kerf, a trim, two stocks
        // of which one is limited.
        {"ThreeNamesKerfAndTwoStocks",
         {"mm",
          "3.2",
          "10",
          0,
          {{"board", "2440", "21.40", std::nullopt}, {"long board", "3050", "26.00", 4}},
          {{"top", "1205.0", 6},
           {"side", "880", 7},
           {"bottom", "1205", 5},
           {"shelf", "560", 9},
           {"lid", "1205.00", 3}}},
         {}},
        // Two pairs of shared widths and a piece limit.
        {"TwoSharedWidthsAndAPieceLimit",
         {"mm",
          "2",
          "0",
          3,
          {{"", "1000", std::nullopt, std::nullopt}},
          {{"left", "300", 5}, {"rail", "190", 7}, {"right", "300", 4}, {"stile", "190", 2}}},
         {}},
        // A piece without a name shares its width with a named one: the report names it by
        // its width.
        {"NamedAndUnnamed",
         {"",
          "0",
          "0",
          0,
          {{"", "100", std::nullopt, std::nullopt}},
          {{"", "30", 5}, {"rail", "30", 4}, {"post", "45", 3}}},
         {}},
    };
}

class SharedWidth : public testing::TestWithParam<shared_case> {};

INSTANTIATE_TEST_SUITE_P(Orders, SharedWidth, testing::ValuesIn(shared_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_P(SharedWidth, EveryFormatGivesEachNameItsPieces)
{
    const shared_case& c = GetParam();
    std::vector<ordered_size> sizes;
    sizes.reserve(c.order.pieces.size());
    for (const test_piece& piece : c.order.pieces) {
        sizes.push_back({std::stod(piece.width), piece.demand});
    }
    const program_run text = run_order(c.order);
    ASSERT_EQ(text.exit_status, 0) << text.err;
    const shop_report r = expect_report_bears_out(c.order, text.out);
    EXPECT_EQ(r.facts.at("status"), "optimal");
    for (const std::string& line : c.lines) {
        EXPECT_NE(text.out.find(line + "\n"), std::string::npos) << line << "\n" << text.out;
    }
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const program_run run = run_order(c.order, {"--format", format});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const read_plan p =
            std::string{format} == "json" ? plan_from_json(run.out) : plan_from_csv(run.out);
        EXPECT_EQ(p.version, 4);
        EXPECT_TRUE(p.names_given);
        for (const std::string& fault : name_faults(sizes, p)) {
            ADD_FAILURE() << fault;
        }
        EXPECT_EQ(std::to_string(p.patterns.size()), r.facts.at("distinct_patterns"));
    }
}

// Stock that cannot cover a shared width: the piece named uncovered is the width's name that the
// rule of the names leaves short, with the pieces it lacks.
TEST(SharedWidth, StockThatCannotCoverAWidthNamesItsLastName)
{
    const test_shop short_stock{"",
                                "0",
                                "0",
                                0,
                                {{"", "100", std::nullopt, 1}},
                                {{"top", "50", 1}, {"bottom", "50", 2}, {"leg", "20", 1}}};
    const program_run run = run_order(short_stock);
    EXPECT_EQ(run.exit_status, 3);
    const shop_report r = expect_report_bears_out(short_stock, run.out);
    EXPECT_NE(run.out.find("\nuncovered bottom: 1 of 2 left; 1 more roll of 100 (100)\n"),
              std::string::npos)
        << run.out;
}

// The spreadsheet's shelves and plinths are one width: its CSV order through every format.
TEST(SharedWidth, ACsvOrderGivesEachNameItsPieces)
{
    const std::vector<ordered_size> sizes{{1800, 4}, {762.5, 10}, {800, 2}, {762.5, 2}};
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const program_run run =
            run_command({OPTIMUM_BINARY, "--stock", "2440", "--kerf", "3", "--format", format,
                         std::string{EXAMPLES} + "/shelves.csv"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const read_plan p =
            std::string{format} == "json" ? plan_from_json(run.out) : plan_from_csv(run.out);
        EXPECT_TRUE(p.names_given);
        for (const std::string& fault : name_faults(sizes, p)) {
            ADD_FAILURE() << fault;
        }
    }
}

// The field's text formats with none of the options keep their report, line for line and byte
// for byte, as it was before the shop's orders were read: orders whose plan is the only one.
TEST(TextReport, KeepsEveryLineItHad)
{
    const std::string two_pairs = "sizes 2\n"
                                  "pieces 4\n"
                                  "roll_width 10\n"
                                  "relaxation 2\n"
                                  "lower_bound 2\n"
                                  "whole_rolls 2\n"
                                  "status optimal\n"
                                  "plan rolls = 2; cut 6 x 1, 4 x 1; waste 0\n"
                                  "ended proven by the bound\n";
    const std::string fives = "sizes 1\n"
                              "pieces 4\n"
                              "roll_width 11\n"
                              "relaxation 2\n"
                              "lower_bound 2\n"
                              "whole_rolls 2\n"
                              "status optimal\n"
                              "plan rolls = 2; cut 5 x 2; waste 1\n"
                              "ended proven by the bound\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"2\n10\n6 2\n4 2\n", two_pairs},
        {"2\r\n10\r\n6 2\r\n4 2\r\n", two_pairs},
        {"\xEF\xBB\xBF"
         "2\n10\n6 2\n4 2\n",
         two_pairs},
        {"4\n11\n5\n5\n5\n5\n", fives},
    };
    for (const auto& [text, report] : cases) {
        SCOPED_TRACE(text);
        const temp_file order;
        write_file(order.path(), text);
        const program_run run = run_command({OPTIMUM_BINARY, order.path()});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, "");
        // Every line it had, in place; the totals come after them.
        EXPECT_EQ(run.out.substr(0, report.size()), report);
        // A kerf and a trim of 0 are none.
        const program_run zero =
            run_command({OPTIMUM_BINARY, "--kerf", "0", "--trim", "0.0", order.path()});
        EXPECT_EQ(zero.out, run.out);
    }
}

struct bad_shop_case {
    const char* name;
    std::string text; // written to order.json (or order.csv, with `csv`)
    std::vector<std::string> options;
    const char* message; // after "perfect_rolls_optimum: "
    bool csv = false;
    std::optional<std::string> stock_table = std::nullopt; // written to stock.csv beside it
};

void PrintTo(const bad_shop_case& c, std::ostream* os)
{
    *os << c.name;
}

const std::string stock_line = R"(  "stock": [{"width": 6000}],)";
const std::string pieces_line = R"(  "pieces": [{"width": 1000, "demand": 2}])";

// An order of a stock and a piece with `line` on line 2 between them.
std::string with_line(const std::string& line)
{
    return "{\n" + line + "\n" + stock_line + "\n" + pieces_line + "\n}\n";
}

std::vector<bad_shop_case> bad_shop_cases()
{
    return {
        {"InvalidJson",
         "{\n  \"kerf\": 3.2\n  \"trim\": 1\n}\n",
         {},
         "order.json:3: invalid JSON at column 8: syntax error while parsing object - unexpected "
         "string literal; expected '}'"},
        {"UnknownKey",
         with_line(R"(  "kerff": 3,)"),
         {},
         "order.json:2: unknown key 'kerff'; the order's keys are unit, kerf, trim, keep, "
         "max_pieces, stock, pieces, name and setup_cost"},
        {"MissingPieces",
         "{\n" + stock_line + "\n  \"kerf\": 1\n}\n",
         {},
         "order.json:4: the order has no \"pieces\""},
        {"MissingDemand",
         "{\n" + stock_line + "\n  \"pieces\": [\n    {\"width\": 10}\n  ]\n}\n",
         {},
         "order.json:4: piece 1 has no \"demand\""},
        {"NegativeKerf",
         with_line(R"(  "kerf": -3.2,)"),
         {},
         "order.json:2: kerf -3.2 is negative"},
        // The parser reads one byte past a number: here the line end after it.
        {"ANumberAtTheEndOfItsLine",
         "{\n" + stock_line + "\n" + pieces_line + ",\n  \"trim\": -1\n}\n",
         {},
         "order.json:4: trim -1 is negative"},
        {"ZeroWidth",
         "{\n" + stock_line + "\n  \"pieces\": [{\"width\": 0, \"demand\": 2}]\n}\n",
         {},
         "order.json:3: piece 1: width 0 is not positive"},
        {"FourDecimals",
         with_line(R"(  "trim": 0.0000001,)"),
         {},
         "order.json:2: trim 0.0000001 has more than 6 decimal places"},
        {"DuplicateName",
         "{\n" + stock_line +
             "\n  \"pieces\": [{\"name\": \"rail\", \"width\": 10, \"demand\": 1},\n"
             "             {\"name\": \"rail\", \"width\": 20, \"demand\": 1}]\n}\n",
         {},
         "order.json:4: piece name \"rail\" is given twice, first on line 3"},
        {"CountOfZero",
         "{\n  \"stock\": [{\"width\": 6000, \"count\": 0}],\n" + pieces_line + "\n}\n",
         {},
         "order.json:2: stock 1: count 0 is not positive"},
        {"TrimListOfOneNumber",
         with_line(R"(  "trim": [10],)"),
         {},
         "order.json:2: \"trim\" lists one number; a trim at each end is [start, end]"},
        {"NegativeEndTrim",
         with_line(R"(  "trim": [10, -0.5],)"),
         {},
         "order.json:2: end trim -0.5 is negative"},
        {"TrimsOnTheCommandLine",
         with_line(R"(  "kerf": 1,)"),
         {"--trim", "10:5"},
         "order.json: --trim is for text and CSV orders; a JSON order gives its own"},
        {"NegativeSetupCost",
         with_line(R"(  "setup_cost": -25,)"),
         {},
         "order.json:2: setup_cost -25 is negative"},
        {"SetupCostBeyondTheLimit",
         with_line(R"(  "setup_cost": 6000000001,)"),
         {},
         "order.json:2: setup_cost 6000000001 is 1000001 units of 6000, beyond the limit of "
         "1000000 units"},
        {"WholeNumberNeeded",
         with_line(R"(  "max_pieces": 2.5,)"),
         {},
         "order.json:2: max_pieces 2.5 is not a whole number"},
        {"StringForANumber",
         with_line(R"(  "kerf": "3",)"),
         {},
         "order.json:2: \"kerf\" must be a number, not a string"},
        {"WiderThanTheLimitOnceScaled",
         "{\n  \"stock\": [{\"width\": 60000}],\n  \"pieces\": [{\"width\": 1.01, \"demand\": "
         "1}]\n}\n",
         {},
         "order.json:2: stock 1: width 60000 is 6000000 units of 0.01, beyond the limit of "
         "1000000 units; piece 1: width 1.01 sets the scale to hundredths"},
        {"KerfOnTheCommandLine",
         with_line(R"(  "kerf": 1,)"),
         {"--kerf", "2"},
         "order.json: --kerf is for text and CSV orders; a JSON order gives its own"},
        {"CsvWithoutStock",
         "width,demand\n10,2\n",
         {},
         "order.csv: a CSV order takes its stock from the command line: --stock "
         "WIDTH[:COST[:COUNT]] or --stock-file FILE",
         true},
        {"CsvEmptyColumnName",
         "width,demand,\n10,2,\n",
         {"--stock", "100"},
         "order.csv:1: unknown column ''; the columns are width, demand and name",
         true},
        {"StockFileWithABadCount",
         "width,demand\n10,2\n",
         {"--stock-file", "stock.csv"},
         "stock.csv:3: count '0' is not positive",
         true,
         "name,width,cost,count\nlong,100,5,2\nshort,50,3,0\n"},
        {"StockFileWithoutWidth",
         "width,demand\n10,2\n",
         {"--stock-file", "stock.csv"},
         "stock.csv:1: the header has no column width",
         true,
         "name,cost\nlong,5\n"},
        {"StockFileEmpty",
         "width,demand\n10,2\n",
         {"--stock-file", "stock.csv"},
         "stock.csv: the stock file is empty",
         true,
         ""},
        {"StockFileNotCsv",
         "width,demand\n10,2\n",
         {"--stock-file", "stock.csv"},
         "stock.csv: a stock file is a CSV table whose header names its columns: name, width, "
         "cost and count",
         true,
         "100\n"},
        {"StockFileMissing",
         "width,demand\n10,2\n",
         {"--stock-file", "none.csv"},
         "none.csv: cannot open: No such file or directory",
         true},
        {"StockFileInAnotherUnit",
         "width (mm),demand\n10,2\n",
         {"--stock-file", "stock.csv"},
         "stock.csv: the stock is in in, the order order.csv in mm",
         true,
         "Width (in)\n5\n"},
        {"TextOrderWithAStockFile",
         "1\n100\n45 1\n",
         {"--stock-file", "stock.csv"},
         "order.csv: --stock-file is for CSV orders; a text order gives its roll width on its "
         "second line",
         true,
         "width\n100\n"},
        {"JsonOrderWithAStockFile",
         with_line(R"(  "kerf": 1,)"),
         {"--stock-file", "stock.csv"},
         "order.json: --stock-file is for text and CSV orders; a JSON order gives its own",
         false,
         "width\n100\n"},
    };
}

class BadShopOrder : public testing::TestWithParam<bad_shop_case> {};

INSTANTIATE_TEST_SUITE_P(Orders, BadShopOrder, testing::ValuesIn(bad_shop_cases()),
                         [](const auto& info) { return std::string{info.param.name}; });

// Run from the order's directory, so that the message names the file as it was given.
TEST_P(BadShopOrder, EndsWithStatusTwoAndOneLineNamingThePlace)
{
    const bad_shop_case& c = GetParam();
    const temp_dir dir;
    const std::string file = c.csv ? "order.csv" : "order.json";
    write_file(dir.path() + "/" + file, c.text);
    if (c.stock_table) {
        write_file(dir.path() + "/stock.csv", *c.stock_table);
    }
    std::vector<std::string> argv{
        "sh", "-c", R"(cd "$1" && shift 2 && exec "$0" "$@")", OPTIMUM_BINARY, dir.path(), "-"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(file);
    const program_run run = run_command(argv);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string{"perfect_rolls_optimum: "} + c.message + "\n");
}

// With no operand the built-in order is solved, its output as ever; when standard input is a
// pipe or a file, one line on standard error says so, and how to read it instead.
TEST(NoOrder, GivenStandardInputSaysTheBuiltinOrderWasSolved)
{
    const program_run alone = run_command({OPTIMUM_BINARY});
    ASSERT_EQ(alone.exit_status, 0);
    EXPECT_EQ(alone.err, "");
    const temp_file order;
    write_file(order.path(), "1\n100\n45 97\n");
    const std::string note = "perfect_rolls_optimum: no ORDER was given, so the built-in order "
                             "was solved; '-' reads the order from standard input\n";
    for (const char* script : {R"(exec "$0" < "$1")", R"(cat "$1" | "$0")"}) {
        SCOPED_TRACE(script);
        const program_run run = run_command({"sh", "-c", script, OPTIMUM_BINARY, order.path()});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, alone.out);
        EXPECT_EQ(run.err, note);
    }
}

} // namespace

// --passes tells a shop order's costs in its own terms, as the report does, and names the stock
// of each pattern: the last master's objective is the report's relaxation, 676.8, not 6768
// tenths.
TEST(ShopOrderRun, PassesTellCostsInTheOrdersTermsAndNameTheStock)
{
    const program_run run =
        run_command({OPTIMUM_BINARY, "--passes", std::string{EXAMPLES} + "/timber.json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::istringstream lines{run.out};
    std::string last_z;
    std::string relaxation;
    int patterns = 0;
    int named = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("z = ") && line.find("; x1 = ") != std::string::npos) {
            last_z = line.substr(4, line.find(';') - 4);
        } else if (line.starts_with("relaxation ")) {
            relaxation = line.substr(11);
        } else if (line.starts_with("a1 = ")) {
            ++patterns;
            named += std::regex_search(line, std::regex{"; stock [01]$"}) ? 1 : 0;
        }
    }
    EXPECT_EQ(last_z, relaxation);
    EXPECT_GT(patterns, 0);
    EXPECT_EQ(named, patterns);
}

namespace {

// The lines of the manual page's example that begins with `first`, up to its .EE, as they read
// once formatted: groff's escapes for the minus, the backslash and the quote undone. A line
// "\&..." stands for lines left out.
std::vector<std::string> man_page_example(const std::string& first)
{
    std::istringstream page{read_file(OPTIMUM_MAN_PAGE)};
    std::vector<std::string> lines;
    bool in = false;
    for (std::string line; std::getline(page, line);) {
        if (!in) {
            in = line == first;
        } else if (line == ".EE") {
            break;
        }
        if (in) {
            for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                     {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}}) {
                for (std::size_t at = line.find(from); at != std::string::npos;
                     at = line.find(from, at + to.size())) {
                    line.replace(at, from.size(), to);
                }
            }
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

// The manual page's line of a width under three names is the one this build prints for
// examples/cabinet.json.
TEST(DocumentIsCurrent, ManPageSharedWidthSampleIsWhatThisBuildPrints)
{
    const std::string page = read_file(OPTIMUM_MAN_PAGE);
    const std::string start = "plan rolls = 5; stock board; cut 1205 x 2";
    const std::size_t at = page.find(start);
    ASSERT_NE(at, std::string::npos) << "no sample of a shared width in the manual page";
    const std::string sample = page.substr(at, page.find('\n', at) + 1 - at);
    const program_run run = run_command({OPTIMUM_BINARY, std::string{EXAMPLES} + "/cabinet.json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("\n" + sample), std::string::npos) << sample << run.out;
}

// Keeps the manual page current: its CSV example is what this build prints for
// examples/textbook.txt, line for line where it shows them, in their order, and next to one
// another where it leaves nothing out between them.
TEST(DocumentIsCurrent, ManPageCsvSampleIsWhatThisBuildPrints)
{
    const std::vector<std::string> sample = man_page_example("# version,4");
    ASSERT_GT(sample.size(), 5U) << "no CSV example in the manual page";
    const program_run run =
        run_command({OPTIMUM_BINARY, "--format", "csv", std::string{EXAMPLES} + "/textbook.txt"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> printed;
    std::istringstream lines{run.out};
    for (std::string line; std::getline(lines, line);) {
        printed.push_back(line);
    }
    std::size_t next = 0;
    bool gap = false;
    for (const std::string& line : sample) {
        if (line == "\\&...") {
            gap = true;
            continue;
        }
        // The example names the order as the man page's reader would run it.
        const std::string want = line == "# order,examples/textbook.txt"
                                     ? "# order," + std::string{EXAMPLES} + "/textbook.txt"
                                     : line;
        const auto found =
            std::find(printed.begin() + static_cast<std::ptrdiff_t>(next), printed.end(), want);
        ASSERT_NE(found, printed.end()) << "the manual page shows a line not printed: " << line;
        const auto at = static_cast<std::size_t>(found - printed.begin());
        EXPECT_TRUE(gap || at == next) << "lines printed between the example's: " << line;
        next = at + 1;
        gap = false;
    }
}
