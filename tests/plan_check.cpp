#include "plan_check.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <system_error>

namespace {

using nlohmann::json;

// A number of the document, or a failure and 0 where there is none.
double number(const json& value, const char* what)
{
    if (!value.is_number()) {
        ADD_FAILURE() << what << " is not a number: " << value.dump();
        return 0.0;
    }
    return value.get<double>();
}

long long whole(const json& value, const char* what)
{
    if (!value.is_number_integer()) {
        ADD_FAILURE() << what << " is not a whole number: " << value.dump();
        return 0;
    }
    return value.get<long long>();
}

// The whole field as a number, or a failure and 0.
template <typename T> T parsed(const std::string& text, const char* what)
{
    T v{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, v);
    if (error == std::errc{} && stop == end && !text.empty()) {
        return v;
    }
    ADD_FAILURE() << what << " is not a number of its kind: '" << text << "'";
    return T{};
}

double to_double(const std::string& text, const char* what)
{
    return parsed<double>(text, what);
}

long long to_whole(const std::string& text, const char* what)
{
    return parsed<long long>(text, what);
}

} // namespace

read_plan plan_from_json(const std::string& text)
{
    read_plan p;
    json d;
    try {
        d = json::parse(text);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
        return p;
    }
    try {
        p.version = whole(d.at("version"), "version");
        const json& order = d.at("order");
        p.name = order.at("name").get<std::string>();
        p.pieces = whole(order.at("pieces"), "pieces");
        p.trim = number(order.at("trim"), "the start trim");
        p.end_trim = number(order.at("end_trim"), "the end trim");
        for (const json& s : order.at("sizes")) {
            const bool named = s.contains("name") && s.at("name").is_string();
            p.sizes.push_back({number(s.at("width"), "a size's width"),
                               named ? s.at("name").get<std::string>() : "",
                               whole(s.at("ordered"), "ordered"), 0});
        }
        for (const json& s : order.at("stocks")) {
            p.stock_widths.push_back(number(s.at("width"), "a stock's width"));
        }
        const json& sizes = d.at("sizes");
        EXPECT_EQ(sizes.size(), p.sizes.size()) << "sizes made against the order's";
        for (std::size_t i = 0; i < sizes.size() && i < p.sizes.size(); ++i) {
            EXPECT_EQ(whole(sizes[i].at("size"), "size"), static_cast<long long>(i));
            EXPECT_EQ(number(sizes[i].at("width"), "width"), p.sizes[i].width);
            EXPECT_EQ(whole(sizes[i].at("ordered"), "ordered"), p.sizes[i].ordered);
            p.sizes[i].made = whole(sizes[i].at("made"), "made");
        }
        for (const json& s : d.at("stocks")) {
            p.stock_rolls.push_back(whole(s.at("rolls"), "a stock's rolls"));
        }
        p.relaxation_known = !d.at("relaxation").is_null();
        if (p.relaxation_known) {
            p.relaxation = number(d.at("relaxation"), "relaxation");
        }
        p.relaxation_reached = d.at("relaxation_reached").get<bool>();
        if (!d.at("relaxation_at_least").is_null()) {
            p.relaxation_at_least = number(d.at("relaxation_at_least"), "relaxation_at_least");
        }
        p.lower_bound_known = !d.at("lower_bound").is_null();
        if (p.lower_bound_known) {
            p.lower_bound = number(d.at("lower_bound"), "lower_bound");
        }
        if (!d.at("cost").is_null()) {
            p.cost = number(d.at("cost"), "cost");
        }
        if (!d.at("rolls").is_null()) {
            p.rolls = whole(d.at("rolls"), "rolls");
        }
        p.status = d.at("status").get<std::string>();
        p.ended = d.at("ended").get<std::string>();
        // The members of a keep come all or none.
        const bool keep = order.contains("keep");
        if (keep) {
            p.keep = number(order.at("keep"), "keep");
            p.offcut = number(d.at("offcut"), "offcut");
            p.offcut_percent = number(d.at("offcut_percent"), "offcut_percent");
            p.offcuts = whole(d.at("offcuts"), "offcuts");
        } else {
            EXPECT_FALSE(d.contains("offcut") || d.contains("offcut_percent") ||
                         d.contains("offcuts"))
                << "offcuts without a keep";
        }
        for (const json& pattern : d.at("patterns")) {
            read_pattern r;
            r.stock = whole(pattern.at("stock"), "a pattern's stock");
            r.rolls = whole(pattern.at("rolls"), "a pattern's rolls");
            for (const json& piece : pattern.at("pieces")) {
                const long long size =
                    piece.at("size").is_null() ? -1 : whole(piece.at("size"), "a piece's size");
                const double width = number(piece.at("width"), "a piece's width");
                r.cuts.push_back({size, number(piece.at("start"), "start"),
                                  number(piece.at("end"), "end"), width});
                if (size >= 0 && static_cast<std::size_t>(size) < p.sizes.size()) {
                    EXPECT_EQ(width, p.sizes[static_cast<std::size_t>(size)].width);
                }
            }
            // The names the pieces carry: in every pattern or in none.
            if (p.patterns.empty()) {
                p.names_given = pattern.contains("sizes");
            }
            EXPECT_EQ(pattern.contains("sizes"), p.names_given)
                << "a pattern's sizes in some patterns only";
            if (pattern.contains("sizes")) {
                for (const json& given : pattern.at("sizes")) {
                    r.given.emplace_back(whole(given.at("size"), "a given size"),
                                         whole(given.at("pieces"), "a given size's pieces"));
                }
            }
            EXPECT_EQ(pattern.contains("offcut"), keep) << "a pattern's offcut, against the keep";
            if (keep && !pattern.at("offcut").is_null()) {
                const json& offcut = pattern.at("offcut");
                r.offcut = read_offcut{number(offcut.at("width"), "an offcut's width"),
                                       number(offcut.at("start"), "an offcut's start"),
                                       number(offcut.at("end"), "an offcut's end")};
            }
            r.waste = number(pattern.at("waste"), "a pattern's waste");
            r.used_percent = number(pattern.at("used_percent"), "used_percent");
            p.patterns.push_back(std::move(r));
        }
        p.waste = number(d.at("waste"), "waste");
        p.waste_percent = number(d.at("waste_percent"), "waste_percent");
        if (const json& partial = d.at("partial"); !partial.is_null()) {
            p.partial = read_partial{whole(partial.at("pieces_cut"), "pieces_cut"),
                                     whole(partial.at("pieces"), "pieces"),
                                     number(partial.at("width_cut"), "width_cut"),
                                     number(partial.at("width"), "width"),
                                     partial.at("most_width_proven").get<bool>(),
                                     partial.at("least_cost_proven").get<bool>()};
        }
        for (const json& u : d.at("uncovered")) {
            read_uncovered r;
            r.size = whole(u.at("size"), "an uncovered size");
            r.name = u.at("name").is_string() ? u.at("name").get<std::string>() : "";
            r.width = number(u.at("width"), "an uncovered size's width");
            r.left = whole(u.at("left"), "left");
            r.fits_no_stock = u.at("fits_no_stock").get<bool>();
            for (const json& more : u.at("rolls")) {
                r.rolls.push_back({whole(more.at("stock"), "a stock"),
                                   whole(more.at("rolls"), "rolls"),
                                   number(more.at("cost"), "their cost")});
                const long long k = r.rolls.back().stock;
                if (k >= 0 && static_cast<std::size_t>(k) < p.stock_widths.size()) {
                    EXPECT_EQ(number(more.at("width"), "a stock's width"),
                              p.stock_widths[static_cast<std::size_t>(k)]);
                }
            }
            EXPECT_EQ(r.fits_no_stock, r.rolls.empty());
            p.uncovered.push_back(std::move(r));
        }
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not of the plan's schema: " << e.what() << "\n" << text;
    }
    return p;
}

std::vector<std::string> csv_record(const std::string& text, std::size_t& at)
{
    std::vector<std::string> fields{""};
    bool quoted = false;
    while (at < text.size()) {
        const char c = text[at++];
        if (quoted) {
            if (c == '"' && at < text.size() && text[at] == '"') {
                fields.back() += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            return fields;
        } else {
            fields.back() += c;
        }
    }
    EXPECT_FALSE(quoted) << "a quoted field runs to the end of the text";
    ADD_FAILURE() << "the last record has no line end";
    return fields;
}

read_plan plan_from_csv(const std::string& text)
{
    read_plan p;
    std::map<std::string, std::string> summary;
    std::size_t at = 0;
    // The summary: "# " and a record, its first field its name.
    while (text.compare(at, 2, "# ") == 0) {
        at += 2;
        const std::vector<std::string> r = csv_record(text, at);
        if (r[0] == "size") {
            if (r.size() != 6) {
                ADD_FAILURE() << "a size record of " << r.size() << " fields";
                continue;
            }
            EXPECT_EQ(to_whole(r[1], "a size's index"), static_cast<long long>(p.sizes.size()));
            p.sizes.push_back({to_double(r[3], "a size's width"), "", to_whole(r[4], "ordered"),
                               to_whole(r[5], "made")});
        } else if (r[0] == "stock") {
            if (r.size() != 8) {
                ADD_FAILURE() << "a stock record of " << r.size() << " fields";
                continue;
            }
            p.stock_widths.push_back(to_double(r[3], "a stock's width"));
            p.stock_rolls.push_back(to_whole(r[6], "a stock's rolls"));
        } else if (r[0] == "trim" || r[0] == "end_trim") {
            if (r.size() != 2) {
                ADD_FAILURE() << "a trim record of " << r.size() << " fields";
                continue;
            }
            (r[0] == "trim" ? p.trim : p.end_trim) = to_double(r[1], "a trim");
        } else if (r[0] == "partial" && r.size() == 8) {
            EXPECT_EQ(r[1], "true");
            EXPECT_FALSE(p.partial.has_value()) << "a second partial";
            p.partial = read_partial{to_whole(r[2], "pieces_cut"),
                                     to_whole(r[3], "pieces"),
                                     to_double(r[4], "width_cut"),
                                     to_double(r[5], "width"),
                                     r[6] == "true",
                                     r[7] == "true"};
            EXPECT_TRUE(r[6] == "true" || r[6] == "false") << r[6];
            EXPECT_TRUE(r[7] == "true" || r[7] == "false") << r[7];
        } else if (r[0] == "uncovered") {
            if (r.size() != 6) {
                ADD_FAILURE() << "an uncovered record of " << r.size() << " fields";
                continue;
            }
            read_uncovered u{to_whole(r[1], "an uncovered size"),
                             r[2],
                             to_double(r[3], "an uncovered size's width"),
                             to_whole(r[4], "left"),
                             r[5].empty(),
                             {}};
            // "1:2:65.80 0:1:42.50": each stock, its rolls and their cost.
            for (std::size_t from = 0; from < r[5].size();) {
                const std::size_t to = std::min(r[5].find(' ', from), r[5].size());
                const std::string item = r[5].substr(from, to - from);
                const std::size_t first = item.find(':');
                const std::size_t second = item.find(':', first + 1);
                if (first == std::string::npos || second == std::string::npos) {
                    ADD_FAILURE() << "rolls not STOCK:ROLLS:COST: " << item;
                } else {
                    u.rolls.push_back(
                        {to_whole(item.substr(0, first), "a stock"),
                         to_whole(item.substr(first + 1, second - first - 1), "rolls"),
                         to_double(item.substr(second + 1), "their cost")});
                }
                from = to + 1;
            }
            p.uncovered.push_back(std::move(u));
        } else if (r.size() == 2) {
            EXPECT_TRUE(summary.emplace(r[0], r[1]).second) << "a second " << r[0];
        } else {
            ADD_FAILURE() << "a summary record of " << r.size() << " fields: " << r[0];
        }
    }
    const auto value = [&](const char* name) {
        const auto found = summary.find(name);
        if (found == summary.end()) {
            ADD_FAILURE() << "no summary record " << name;
            return std::string{};
        }
        return found->second;
    };
    p.version = to_whole(value("version"), "version");
    p.name = value("order");
    p.pieces = to_whole(value("pieces"), "pieces");
    const std::string relaxation = value("relaxation");
    p.relaxation_known = !relaxation.empty();
    if (p.relaxation_known) {
        p.relaxation = to_double(relaxation, "relaxation");
    }
    const std::string reached = value("relaxation_reached");
    EXPECT_TRUE(reached == "true" || reached == "false") << reached;
    p.relaxation_reached = reached == "true";
    if (const std::string at_least = value("relaxation_at_least"); !at_least.empty()) {
        p.relaxation_at_least = to_double(at_least, "relaxation_at_least");
    }
    const std::string lower_bound = value("lower_bound");
    p.lower_bound_known = !lower_bound.empty();
    if (p.lower_bound_known) {
        p.lower_bound = to_double(lower_bound, "lower_bound");
    }
    if (p.partial) {
        EXPECT_EQ(summary.count("partial"), 0U) << "partial both true and false";
    } else {
        EXPECT_EQ(value("partial"), "false");
    }
    if (const std::string cost = value("cost"); !cost.empty()) {
        p.cost = to_double(cost, "cost");
    }
    if (const std::string rolls = value("rolls"); !rolls.empty()) {
        p.rolls = to_whole(rolls, "rolls");
    }
    p.status = value("status");
    p.ended = value("ended");
    p.waste = to_double(value("waste"), "waste");
    p.waste_percent = to_double(value("waste_percent"), "waste_percent");
    const bool keep = summary.contains("keep");
    if (keep) {
        p.keep = to_double(value("keep"), "keep");
        p.offcut = to_double(value("offcut"), "offcut");
        p.offcut_percent = to_double(value("offcut_percent"), "offcut_percent");
        p.offcuts = to_whole(value("offcuts"), "offcuts");
    } else {
        EXPECT_FALSE(summary.contains("offcut") || summary.contains("offcut_percent") ||
                     summary.contains("offcuts"))
            << "offcuts without a keep";
    }

    if (at >= text.size()) {
        ADD_FAILURE() << "no header after the summary";
        return p;
    }
    const std::vector<std::string> header = csv_record(text, at);
    std::vector<std::string> columns{"stock", "rolls", "pieces", "cuts", "waste", "used_percent"};
    // Where the order shares widths, a column after used_percent names the sizes each pattern's
    // pieces go to; with a keep, a last column holds the offcut.
    p.names_given = header.size() == columns.size() + 1 + (keep ? 1 : 0);
    if (p.names_given) {
        columns.emplace_back("sizes");
    }
    if (keep) {
        columns.emplace_back("offcut");
    }
    EXPECT_EQ(header, columns);
    while (at < text.size()) {
        const std::vector<std::string> r = csv_record(text, at);
        if (r.size() != columns.size()) {
            ADD_FAILURE() << "a pattern row of " << r.size() << " fields";
            continue;
        }
        read_pattern pattern;
        pattern.stock = to_whole(r[0], "a pattern's stock");
        pattern.rolls = to_whole(r[1], "a pattern's rolls");
        // "36 x 1, 31 x 2": each width with its count, checked against the cuts below.
        std::map<double, long long> counted;
        for (std::size_t from = 0; from < r[2].size();) {
            const std::size_t to = std::min(r[2].find(", ", from), r[2].size());
            const std::string item = r[2].substr(from, to - from);
            const std::size_t x = item.find(" x ");
            if (x == std::string::npos) {
                ADD_FAILURE() << "a piece count without ' x ': " << item;
            } else {
                counted[to_double(item.substr(0, x), "a width")] +=
                    to_whole(item.substr(x + 3), "a count");
            }
            from = to + 2;
        }
        // "1:0-36 2:36-67": each piece's size, start and end.
        std::map<double, long long> cut_widths;
        for (std::size_t from = 0; from < r[3].size();) {
            const std::size_t to = std::min(r[3].find(' ', from), r[3].size());
            const std::string item = r[3].substr(from, to - from);
            const std::size_t colon = item.find(':');
            const std::size_t dash = item.find('-', colon);
            if (colon == std::string::npos || dash == std::string::npos) {
                ADD_FAILURE() << "a cut not SIZE:START-END: " << item;
            } else {
                read_cut cut{colon == 0 ? -1 : to_whole(item.substr(0, colon), "a cut's size"),
                             to_double(item.substr(colon + 1, dash - colon - 1), "start"),
                             to_double(item.substr(dash + 1), "end")};
                cut.width = cut.end - cut.start;
                if (cut.size >= 0 && static_cast<std::size_t>(cut.size) < p.sizes.size()) {
                    cut.width = p.sizes[static_cast<std::size_t>(cut.size)].width;
                } else {
                    // A piece of no one size: its width is the counted one its length makes.
                    for (const auto& [width, count] : counted) {
                        if (std::abs(width - cut.width) <= 1e-6 * std::max(1.0, width)) {
                            cut.width = width;
                        }
                    }
                }
                ++cut_widths[cut.width];
                pattern.cuts.push_back(cut);
            }
            from = to + 1;
        }
        EXPECT_EQ(counted, cut_widths) << "the pieces column against the cuts: " << r[2];
        pattern.waste = to_double(r[4], "a pattern's waste");
        pattern.used_percent = to_double(r[5], "used_percent");
        if (p.names_given) {
            // "0:4 2:6": each size and the pieces it is given over the rolls.
            for (std::size_t from = 0; from < r[6].size();) {
                const std::size_t to = std::min(r[6].find(' ', from), r[6].size());
                const std::string item = r[6].substr(from, to - from);
                const std::size_t colon = item.find(':');
                if (colon == std::string::npos) {
                    ADD_FAILURE() << "a given size not SIZE:PIECES: " << item;
                } else {
                    pattern.given.emplace_back(to_whole(item.substr(0, colon), "a given size"),
                                               to_whole(item.substr(colon + 1), "its pieces"));
                }
                from = to + 1;
            }
        }
        if (keep && !r.back().empty()) {
            // Its length alone: it lies at the end trim's start.
            const double width = to_double(r.back(), "an offcut");
            const auto stock = static_cast<std::size_t>(pattern.stock);
            const double end =
                (stock < p.stock_widths.size() ? p.stock_widths[stock] : 0.0) - p.end_trim;
            pattern.offcut = read_offcut{width, end - width, end};
        }
        p.patterns.push_back(std::move(pattern));
    }
    return p;
}

void expect_offcuts_bear_out(const read_plan& p, double kerf)
{
    // Positions are written exactly, and sums of them in doubles are within this of the truth.
    const auto near = [](double total) { return 1e-9 * std::max(1.0, std::abs(total)); };
    double offcut = 0.0;
    double waste = 0.0;
    double material = 0.0;
    long long offcuts = 0;
    for (std::size_t n = 0; n < p.patterns.size(); ++n) {
        const read_pattern& pattern = p.patterns[n];
        SCOPED_TRACE("pattern " + std::to_string(n) + ", an offcut");
        ASSERT_FALSE(pattern.cuts.empty());
        ASSERT_GE(pattern.stock, 0);
        ASSERT_LT(static_cast<std::size_t>(pattern.stock), p.stock_widths.size());
        const double roll = p.stock_widths[static_cast<std::size_t>(pattern.stock)];
        const double end = roll - p.end_trim;
        const double left = end - pattern.cuts.back().end;
        const bool kept = p.keep && left - kerf >= *p.keep - near(roll) && left > kerf + near(roll);
        EXPECT_EQ(pattern.offcut.has_value(), kept) << "a leftover of " << left;
        double own = 0.0;
        if (pattern.offcut) {
            own = pattern.offcut->width;
            EXPECT_NEAR(pattern.offcut->start, pattern.cuts.back().end + kerf, near(roll));
            EXPECT_NEAR(pattern.offcut->end, end, near(roll));
            EXPECT_NEAR(own, left - kerf, near(roll));
            offcuts += pattern.rolls;
        }
        EXPECT_NEAR(pattern.waste, left - own, near(roll));
        offcut += static_cast<double>(pattern.rolls) * own;
        waste += static_cast<double>(pattern.rolls) * (left - own);
        material += static_cast<double>(pattern.rolls) * roll;
    }
    EXPECT_NEAR(p.waste, waste, near(waste));
    if (!p.keep) {
        EXPECT_FALSE(p.offcut.has_value() || p.offcut_percent.has_value() || p.offcuts.has_value());
        return;
    }
    ASSERT_TRUE(p.offcut.has_value() && p.offcut_percent.has_value() && p.offcuts.has_value());
    EXPECT_NEAR(p.offcut.value_or(-1.0), offcut, near(offcut));
    EXPECT_EQ(p.offcuts.value_or(-1), offcuts);
    EXPECT_NEAR(p.offcut_percent.value_or(-1.0), material > 0 ? 100.0 * offcut / material : 0.0,
                0.005 + 1e-9);
}

void expect_plan_bears_out(const test_order& o, const read_plan& p, std::optional<double> keep)
{
    EXPECT_EQ(p.version, 4);
    EXPECT_EQ(p.keep, keep);
    EXPECT_EQ(p.trim, o.trim);
    EXPECT_EQ(p.end_trim, o.end_trim);
    // One unlimited roll holds every piece of a text order: never a partial plan.
    EXPECT_FALSE(p.partial.has_value());
    EXPECT_TRUE(p.uncovered.empty());
    EXPECT_TRUE(p.relaxation_known);
    EXPECT_TRUE(p.lower_bound_known);
    long long pieces = 0;
    long long width = 0;
    ASSERT_EQ(p.sizes.size(), o.sizes.size());
    for (std::size_t i = 0; i < o.sizes.size(); ++i) {
        EXPECT_EQ(p.sizes[i].width, o.sizes[i].width) << "size " << i;
        EXPECT_EQ(p.sizes[i].ordered, o.sizes[i].demand) << "size " << i;
        pieces += o.sizes[i].demand;
        width += o.sizes[i].width * o.sizes[i].demand;
    }
    EXPECT_EQ(p.pieces, pieces);
    ASSERT_EQ(p.stock_widths, std::vector<double>{static_cast<double>(o.roll_width)});

    ASSERT_TRUE(p.rolls.has_value()) << "no plan";
    ASSERT_FALSE(p.patterns.empty());
    const double roll = o.roll_width;
    // What the pieces may take of a roll: between the two trims.
    const double usable = roll - o.trim - o.end_trim;
    std::vector<long long> made(o.sizes.size(), 0);
    long long rolls = 0;
    double waste = 0.0;
    for (std::size_t n = 0; n < p.patterns.size(); ++n) {
        const read_pattern& pattern = p.patterns[n];
        SCOPED_TRACE("pattern " + std::to_string(n));
        EXPECT_EQ(pattern.stock, 0);
        EXPECT_GE(pattern.rolls, 1);
        ASSERT_FALSE(pattern.cuts.empty());
        double last_end = o.trim;
        double used = 0.0;
        for (const read_cut& cut : pattern.cuts) {
            ASSERT_GE(cut.size, 0) << "a text order's widths are each one size";
            ASSERT_LT(cut.size, static_cast<long long>(o.sizes.size()));
            const auto i = static_cast<std::size_t>(cut.size);
            EXPECT_GE(cut.start, last_end) << "a piece before the end of the one before it";
            EXPECT_EQ(cut.end - cut.start, o.sizes[i].width) << "a piece of size " << i;
            EXPECT_LE(cut.end, roll - o.end_trim) << "a piece in the end trim, or beyond the roll";
            last_end = cut.end;
            used += o.sizes[i].width;
            made[i] += pattern.rolls;
        }
        if (!pattern.cuts.empty()) {
            EXPECT_EQ(pattern.cuts.front().start, o.trim) << "the first piece after the trim";
        }
        // The pieces lie end to end: what they leave before the end trim is the offcut and the
        // waste.
        EXPECT_EQ(pattern.waste + (pattern.offcut ? pattern.offcut->width : 0.0), usable - used);
        EXPECT_NEAR(pattern.used_percent, 100.0 * used / roll, 0.005 + 1e-9);
        rolls += pattern.rolls;
        waste += static_cast<double>(pattern.rolls) * pattern.waste;
    }
    expect_offcuts_bear_out(p, 0.0);
    for (std::size_t i = 0; i < o.sizes.size(); ++i) {
        EXPECT_EQ(p.sizes[i].made, made[i]) << "size " << i;
        EXPECT_GE(p.sizes[i].made, p.sizes[i].ordered) << "size " << i;
    }
    EXPECT_EQ(p.rolls.value_or(-1), rolls);
    EXPECT_EQ(p.stock_rolls, std::vector<long long>{rolls});
    EXPECT_EQ(p.cost.value_or(-1.0), static_cast<double>(rolls)) << "a roll costs 1";
    EXPECT_EQ(p.waste, waste);
    EXPECT_NEAR(p.waste_percent, 100.0 * waste / (static_cast<double>(rolls) * roll), 0.005 + 1e-9);

    // The bounds, as for the text report: the pieces' width bounds both from below, the master's
    // objective bounds the lower bound from above, and the plan is optimal where it meets it.
    const double slack = 1e-8 * std::max(1.0, std::abs(p.relaxation));
    const long long room = o.roll_width - o.trim - o.end_trim;
    const long long rolls_by_width = (width + room - 1) / room; // rounded up
    const auto width_bound = static_cast<double>(rolls_by_width);
    EXPECT_GE(p.lower_bound, width_bound);
    EXPECT_GE(p.relaxation, (static_cast<double>(width) / usable) - slack);
    EXPECT_LE(p.lower_bound, std::ceil(p.relaxation + slack));
    if (p.relaxation_reached) {
        EXPECT_GE(p.lower_bound, std::ceil(p.relaxation - slack));
        EXPECT_FALSE(p.relaxation_at_least.has_value());
    } else {
        // Not reached, the relaxation lies between a proven bound and an upper bound that is
        // no more than the plan's cost.
        EXPECT_TRUE(p.relaxation_at_least.has_value());
        const double at_least = p.relaxation_at_least.value_or(0.0);
        EXPECT_GE(at_least, (static_cast<double>(width) / usable) - slack);
        EXPECT_LE(at_least, p.relaxation + slack);
        EXPECT_GE(p.lower_bound, std::ceil(at_least - slack));
        EXPECT_LE(p.relaxation, static_cast<double>(rolls) + slack);
    }
    EXPECT_GE(static_cast<double>(rolls), p.lower_bound);
    EXPECT_EQ(p.status == "optimal", static_cast<double>(rolls) == p.lower_bound) << p.status;
    EXPECT_EQ(p.status == "optimal", p.ended.starts_with("proven")) << p.ended;
}

std::vector<std::string> name_faults(const std::vector<ordered_size>& sizes, const read_plan& p)
{
    std::vector<std::string> faults;
    const auto fault = [&faults](const std::string& what) { faults.push_back(what); };
    if (p.sizes.size() != sizes.size()) {
        fault("the plan has " + std::to_string(p.sizes.size()) + " sizes, the order " +
              std::to_string(sizes.size()));
        return faults;
    }
    // The widths as the order gives them, and which of its sizes share each, in its order.
    std::map<double, std::vector<std::size_t>> of_width;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (p.sizes[i].width != sizes[i].width || p.sizes[i].ordered != sizes[i].demand) {
            fault("size " + std::to_string(i) + " is not the order's");
        }
        of_width[sizes[i].width].push_back(i);
    }
    const auto width_of = [&](double length) -> std::optional<double> {
        for (const auto& [width, shared] : of_width) {
            if (std::abs(width - length) <= 1e-6 * std::max(1.0, width)) {
                return width;
            }
        }
        return std::nullopt;
    };
    const bool shared =
        std::ranges::any_of(of_width, [](const auto& entry) { return entry.second.size() > 1; });
    if (p.names_given != shared) {
        fault(shared ? "the plan does not say which sizes a pattern's pieces go to"
                     : "the plan says which sizes a pattern's pieces go to, with no width shared");
    }

    std::vector<long long> wanted;
    wanted.reserve(sizes.size());
    for (const ordered_size& s : sizes) {
        wanted.push_back(s.demand);
    }
    std::vector<long long> made(sizes.size(), 0);
    std::set<std::pair<long long, std::map<double, long long>>> settings;
    for (std::size_t n = 0; n < p.patterns.size(); ++n) {
        const read_pattern& pattern = p.patterns[n];
        const std::string at = "pattern " + std::to_string(n + 1) + ": ";
        // Its pieces of each width, on each roll.
        std::map<double, long long> per_roll;
        for (const read_cut& cut : pattern.cuts) {
            const std::optional<double> width = width_of(cut.width);
            if (!width || std::abs(cut.end - cut.start - *width) > 1e-6 * std::max(1.0, *width)) {
                fault(at + "a piece of no size's width");
                continue;
            }
            ++per_roll[*width];
        }
        if (!settings.emplace(pattern.stock, per_roll).second) {
            fault(at + "cuts its stock as an earlier pattern does");
        }
        // The names by the rule: each width's pieces to its sizes in order, the surplus to the
        // last of them.
        std::map<long long, long long> expected;
        for (const auto& [width, count] : per_roll) {
            long long pieces = pattern.rolls * count;
            const std::vector<std::size_t>& named = of_width[width];
            for (const std::size_t i : named) {
                const long long taken =
                    i == named.back() ? pieces : std::min(pieces, std::max(wanted[i], 0LL));
                if (taken > 0) {
                    expected[static_cast<long long>(i)] = taken;
                    wanted[i] -= taken;
                    pieces -= taken;
                }
            }
        }
        // The names the plan gives; where it gives none, each piece's size says it.
        std::map<long long, long long> given;
        if (p.names_given) {
            for (const auto& [size, pieces] : pattern.given) {
                if (size < 0 || static_cast<std::size_t>(size) >= sizes.size() || pieces < 1) {
                    fault(at + "gives " + std::to_string(pieces) + " pieces to size " +
                          std::to_string(size));
                    continue;
                }
                if (!given.emplace(size, pieces).second) {
                    fault(at + "gives to size " + std::to_string(size) + " twice");
                }
            }
        } else {
            for (const read_cut& cut : pattern.cuts) {
                if (cut.size < 0 || static_cast<std::size_t>(cut.size) >= sizes.size()) {
                    fault(at + "a piece of no size");
                    continue;
                }
                given[cut.size] += pattern.rolls;
            }
        }
        // Each width's pieces, all of them, to sizes of that width.
        std::map<double, long long> to_width;
        for (const auto& [size, pieces] : given) {
            to_width[sizes[static_cast<std::size_t>(size)].width] += pieces;
            made[static_cast<std::size_t>(size)] += pieces;
        }
        for (const auto& [width, count] : per_roll) {
            if (to_width[width] != pattern.rolls * count) {
                fault(at + "gives " + std::to_string(to_width[width]) + " pieces of width " +
                      std::to_string(width) + " to its sizes, of " +
                      std::to_string(pattern.rolls * count));
            }
        }
        if (given != expected) {
            fault(at + "does not give its pieces to the sizes by the rule");
        }
        // A piece names its size where, and only where, its pattern gives its width to that
        // size alone.
        for (const read_cut& cut : pattern.cuts) {
            const std::optional<double> width = width_of(cut.width);
            if (!width) {
                continue;
            }
            std::vector<long long> to;
            for (const auto& [size, pieces] : given) {
                if (sizes[static_cast<std::size_t>(size)].width == *width) {
                    to.push_back(size);
                }
            }
            const long long one = to.size() == 1 ? to.front() : -1;
            if (cut.size != one) {
                fault(at + "a piece of width " + std::to_string(*width) + " names size " +
                      std::to_string(cut.size) + " where its pattern gives that width to " +
                      std::to_string(to.size()) + " sizes");
            }
        }
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (made[i] < sizes[i].demand) {
            fault("size " + std::to_string(i) + " is given " + std::to_string(made[i]) +
                  " pieces of its " + std::to_string(sizes[i].demand));
        }
        if (p.sizes[i].made != made[i]) {
            fault("size " + std::to_string(i) + " is made " + std::to_string(p.sizes[i].made) +
                  " where its patterns give it " + std::to_string(made[i]));
        }
    }
    return faults;
}
