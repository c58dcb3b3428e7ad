#include "plan/plan_export.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace optimum {

namespace {

// Keys in the order the schema gives them, for a reader of the document.
using json = nlohmann::ordered_json;

// A number as the plan holds it, in the order's own text ("45", "1234.5"), as a JSON number: a
// whole one stays an integer, so that 45 is never written 45.0. Text that is no number (which
// the plan never holds) stays text rather than turn into a number it does not say.
json number(const std::string& text)
{
    if (text.empty()) {
        return nullptr;
    }
    char* end = nullptr;
    const std::size_t digits = text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0);
    if (digits == std::string::npos && text != "-") {
        const long long whole = std::strtoll(text.c_str(), &end, 10);
        if (*end == '\0') {
            return whole;
        }
    }
    const double value = std::strtod(text.c_str(), &end);
    if (*end == '\0' && std::isfinite(value)) {
        return value;
    }
    return text;
}

// A number that an infeasible order leaves without a value ("none" in the text report): null.
json known_number(const std::string& text)
{
    return text == "none" ? json(nullptr) : number(text);
}

json text_or_null(const std::string& text)
{
    return text.empty() ? json(nullptr) : json(text);
}

// A share in %, to the hundredth a reader can use.
double percent(double value)
{
    return std::round(value * 100.0) / 100.0;
}

std::string percent_text(double value)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.2f", value);
    return text.data();
}

// One CSV field: quoted, its quotes doubled, where it holds a separator, a quote or a line end.
std::string field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string{text};
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// One CSV record of the given fields, with its line end.
std::string record(std::span<const std::string_view> fields)
{
    std::string line;
    const char* separator = "";
    for (const std::string_view f : fields) {
        line += separator;
        line += field(f);
        separator = ",";
    }
    return line + "\n";
}

std::string record(std::initializer_list<std::string_view> fields)
{
    return record(std::span<const std::string_view>{fields.begin(), fields.size()});
}

std::string record(const std::vector<std::string>& fields)
{
    const std::vector<std::string_view> views(fields.begin(), fields.end());
    return record(std::span<const std::string_view>{views});
}

} // namespace

std::string plan_json(const order_plan& p)
{
    json order_sizes = json::array();
    json sizes = json::array();
    long long pieces = 0;
    for (std::size_t i = 0; i < p.sizes.size(); ++i) {
        const plan_size& s = p.sizes[i];
        pieces += s.ordered;
        order_sizes.push_back(
            {{"name", text_or_null(s.name)}, {"width", number(s.width)}, {"ordered", s.ordered}});
        sizes.push_back(
            {{"size", i}, {"width", number(s.width)}, {"made", s.made}, {"ordered", s.ordered}});
    }
    json order_stocks = json::array();
    json stocks = json::array();
    for (std::size_t i = 0; i < p.stocks.size(); ++i) {
        const plan_stock& s = p.stocks[i];
        order_stocks.push_back({{"name", text_or_null(s.name)},
                                {"width", number(s.width)},
                                {"cost", number(s.cost)},
                                {"count", s.count ? json(*s.count) : json(nullptr)}});
        stocks.push_back({{"stock", i},
                          {"width", number(s.width)},
                          {"rolls", s.rolls},
                          {"cost", number(s.total_cost)}});
    }
    // The members of a keep, only with one: the plans of the other orders stay as they were.
    const bool keep = !p.keep.empty();
    json patterns = json::array();
    const bool shared = p.shares_widths();
    for (const plan_pattern& pattern : p.patterns) {
        json cuts = json::array();
        for (const plan_cut& cut : pattern.cuts) {
            cuts.push_back({{"size", cut.size >= 0 ? json(cut.size) : json(nullptr)},
                            {"width", number(p.widths[static_cast<std::size_t>(cut.width)].width)},
                            {"start", number(cut.start)},
                            {"end", number(cut.end)}});
        }
        json entry{{"stock", pattern.stock}, {"rolls", pattern.rolls}, {"pieces", std::move(cuts)}};
        // Where widths are shared, the names the pieces carry; elsewhere each piece's size says it.
        if (shared) {
            json given = json::array();
            for (const auto& [size, pieces] : pattern.given) {
                given.push_back({{"size", size}, {"pieces", pieces}});
            }
            entry["sizes"] = std::move(given);
        }
        if (keep) {
            entry["offcut"] = pattern.offcut.empty() ? json(nullptr)
                                                     : json{{"width", number(pattern.offcut)},
                                                            {"start", number(pattern.offcut_start)},
                                                            {"end", number(pattern.offcut_end)}};
        }
        entry["waste"] = number(pattern.waste);
        entry["used_percent"] = percent(pattern.used_percent);
        patterns.push_back(std::move(entry));
    }

    json partial = nullptr;
    json uncovered = json::array();
    if (p.partial) {
        partial = {{"pieces_cut", p.pieces_cut},
                   {"pieces", pieces},
                   {"width_cut", number(p.width_cut)},
                   {"width", number(p.width_ordered)},
                   {"most_width_proven", p.most_width_proven},
                   {"least_cost_proven", p.least_cost_proven}};
        for (const plan_uncovered& u : p.uncovered) {
            const plan_size& size = p.sizes[static_cast<std::size_t>(u.size)];
            json rolls = json::array();
            for (const plan_more_rolls& r : u.rolls) {
                const plan_stock& stock = p.stocks[static_cast<std::size_t>(r.stock)];
                rolls.push_back({{"stock", r.stock},
                                 {"name", text_or_null(stock.name)},
                                 {"width", number(stock.width)},
                                 {"rolls", r.rolls},
                                 {"cost", number(r.cost)}});
            }
            uncovered.push_back({{"size", u.size},
                                 {"name", text_or_null(size.name)},
                                 {"width", number(size.width)},
                                 {"left", u.left},
                                 {"fits_no_stock", u.rolls.empty()},
                                 {"rolls", std::move(rolls)}});
        }
    }

    json order{{"name", p.name},
               {"unit", text_or_null(p.unit)},
               {"kerf", number(p.kerf)},
               {"trim", number(p.trim)},
               {"end_trim", number(p.end_trim)}};
    if (keep) {
        order["keep"] = number(p.keep);
    }
    order["max_pieces"] = p.max_pieces > 0 ? json(p.max_pieces) : json(nullptr);
    order["pieces"] = pieces;
    order["sizes"] = std::move(order_sizes);
    order["stocks"] = std::move(order_stocks);
    json document{
        {"version", plan_schema_version},
        {"order", std::move(order)},
        {"relaxation", known_number(p.relaxation)},
        {"relaxation_reached", p.relaxation_reached},
        {"relaxation_at_least", number(p.relaxation_at_least)},
        {"lower_bound", known_number(p.lower_bound)},
        {"cost", p.has_plan ? number(p.cost) : json(nullptr)},
        {"rolls", p.has_plan ? json(p.whole_rolls) : json(nullptr)},
        {"status", p.status},
        {"ended", p.ended},
        {"partial", std::move(partial)},
        {"uncovered", std::move(uncovered)},
        {"patterns", std::move(patterns)},
        {"sizes", std::move(sizes)},
        {"stocks", std::move(stocks)},
        {"waste", number(p.total_waste)},
        {"waste_percent", percent(p.waste_percent)},
    };
    if (keep) {
        document["offcut"] = number(p.total_offcut);
        document["offcut_percent"] = percent(p.offcut_percent);
        document["offcuts"] = p.offcuts;
    }
    // Only an order that names its job has one, so that the plans of the others stay as they were;
    // and so only a plan with a setup cost has its costs.
    if (!p.job.empty()) {
        document["order"]["job"] = p.job;
    }
    if (!p.setup_cost.empty()) {
        document["setup_cost"] = number(p.setup_cost);
        document["material_cost"] = p.has_plan ? number(p.cost) : json(nullptr);
        document["total_cost"] = known_number(p.total_cost);
    }
    if (!p.warnings.empty()) {
        document["warnings"] = p.warnings;
    }
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string plan_csv(const order_plan& p)
{
    const auto summary = [](std::initializer_list<std::string_view> fields) {
        return "# " + record(fields);
    };
    long long pieces = 0;
    for (const plan_size& s : p.sizes) {
        pieces += s.ordered;
    }
    const std::string whole_rolls = p.has_plan ? std::to_string(p.whole_rolls) : "";
    std::string out = summary({"version", std::to_string(plan_schema_version)});
    out += summary({"order", p.name});
    if (!p.job.empty()) {
        out += summary({"job", p.job});
    }
    out += summary({"unit", p.unit});
    out += summary({"kerf", p.kerf});
    out += summary({"trim", p.trim});
    out += summary({"end_trim", p.end_trim});
    const bool keep = !p.keep.empty();
    if (keep) {
        out += summary({"keep", p.keep});
    }
    out += summary({"max_pieces", p.max_pieces > 0 ? std::to_string(p.max_pieces) : ""});
    out += summary({"pieces", std::to_string(pieces)});
    // The text report's "none", where JSON has null, is an empty field.
    const auto known = [](const std::string& text) { return text == "none" ? "" : text; };
    out += summary({"relaxation", known(p.relaxation)});
    out += summary({"relaxation_reached", p.relaxation_reached ? "true" : "false"});
    out += summary({"relaxation_at_least", p.relaxation_at_least});
    out += summary({"lower_bound", known(p.lower_bound)});
    out += summary({"cost", p.has_plan ? p.cost : ""});
    out += summary({"rolls", whole_rolls});
    out += summary({"status", p.status});
    out += summary({"ended", p.ended});
    if (p.partial) {
        out += summary({"partial", "true", std::to_string(p.pieces_cut), std::to_string(pieces),
                        p.width_cut, p.width_ordered, p.most_width_proven ? "true" : "false",
                        p.least_cost_proven ? "true" : "false"});
    } else {
        out += summary({"partial", "false"});
    }
    out += summary({"waste", p.total_waste});
    out += summary({"waste_percent", percent_text(p.waste_percent)});
    if (keep) {
        out += summary({"offcut", p.total_offcut});
        out += summary({"offcut_percent", percent_text(p.offcut_percent)});
        out += summary({"offcuts", std::to_string(p.offcuts)});
    }
    if (!p.setup_cost.empty()) {
        out += summary({"setup_cost", p.setup_cost});
        out += summary({"material_cost", p.has_plan ? p.cost : ""});
        out += summary({"total_cost", known(p.total_cost)});
    }
    for (const std::string& warning : p.warnings) {
        out += summary({"warning", warning});
    }
    for (std::size_t i = 0; i < p.sizes.size(); ++i) {
        const plan_size& s = p.sizes[i];
        out += summary({"size", std::to_string(i), s.name, s.width, std::to_string(s.ordered),
                        std::to_string(s.made)});
    }
    for (const plan_uncovered& u : p.uncovered) {
        const plan_size& s = p.sizes[static_cast<std::size_t>(u.size)];
        std::string rolls;
        for (const plan_more_rolls& r : u.rolls) {
            rolls += (rolls.empty() ? "" : " ") + std::to_string(r.stock) + ":" +
                     std::to_string(r.rolls) + ":" + r.cost;
        }
        out += summary(
            {"uncovered", std::to_string(u.size), s.name, s.width, std::to_string(u.left), rolls});
    }
    for (std::size_t i = 0; i < p.stocks.size(); ++i) {
        const plan_stock& s = p.stocks[i];
        out += summary({"stock", std::to_string(i), s.name, s.width, s.cost,
                        s.count ? std::to_string(*s.count) : "", std::to_string(s.rolls),
                        s.total_cost});
    }

    // Where widths are shared, a column after used_percent says which names each pattern's
    // pieces carry; with a keep, a last column holds the offcut each roll keeps, at the end trim.
    const bool shared = p.shares_widths();
    std::vector<std::string> columns{"stock", "rolls", "pieces", "cuts", "waste", "used_percent"};
    if (shared) {
        columns.emplace_back("sizes");
    }
    if (keep) {
        columns.emplace_back("offcut");
    }
    out += record(columns);
    for (const plan_pattern& pattern : p.patterns) {
        std::string pieces_text;
        for (const auto& [w, count] : pattern.counts) {
            pieces_text += (pieces_text.empty() ? "" : ", ") +
                           p.widths[static_cast<std::size_t>(w)].width + " x " +
                           std::to_string(count);
        }
        std::string cuts;
        for (const plan_cut& cut : pattern.cuts) {
            cuts += (cuts.empty() ? "" : " ") + (cut.size >= 0 ? std::to_string(cut.size) : "") +
                    ":" + cut.start + "-" + cut.end;
        }
        const std::string stock = std::to_string(pattern.stock);
        const std::string rolls = std::to_string(pattern.rolls);
        const std::string used = percent_text(pattern.used_percent);
        std::vector<std::string> fields{stock, rolls, pieces_text, cuts, pattern.waste, used};
        if (shared) {
            std::string given;
            for (const auto& [size, pieces] : pattern.given) {
                given += (given.empty() ? "" : " ") + std::to_string(size) + ":" +
                         std::to_string(pieces);
            }
            fields.push_back(std::move(given));
        }
        if (keep) {
            fields.push_back(pattern.offcut);
        }
        out += record(fields);
    }
    return out;
}

} // namespace optimum
