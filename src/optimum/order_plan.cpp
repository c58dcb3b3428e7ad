// The plan in the order's terms. For the text formats a width is a whole number, a roll costs 1
// and nothing is lost to kerf or trim, so a pattern's pieces lie end to end from the roll's start
// and the waste is what is left after them.
#include "order_plan.hpp"

#include "report.hpp"

#include <array>
#include <cstddef>
#include <cstdio>

namespace optimum {

namespace {

std::string number(double v)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.10g", v);
    return text.data();
}

} // namespace

order_plan plan_in_order(const order& o, const model& m, const solution& s, const std::string& name)
{
    order_plan p;
    p.name = name;
    p.kerf = "0";
    p.trim = "0";
    p.max_pieces = m.max_pieces;
    for (std::size_t i = 0; i < o.sizes.size(); ++i) {
        p.sizes.push_back({"", std::to_string(o.sizes[i].width),
                           static_cast<double>(o.sizes[i].width), o.sizes[i].demand, 0});
    }
    p.stocks.push_back({"", std::to_string(o.roll_width), static_cast<double>(o.roll_width), "1",
                        std::nullopt, s.whole_rolls, std::to_string(s.cost * m.cost_unit)});

    long long waste = 0;
    for (const plan_line& line : s.plan) {
        plan_pattern pattern;
        pattern.stock = line.stock;
        pattern.rolls = line.rolls;
        pattern.counts = line.a;
        long long at = 0;
        for (const auto& [size, count] : line.a) {
            const auto i = static_cast<std::size_t>(size);
            p.sizes[i].made += static_cast<long long>(line.rolls) * count;
            for (int n = 0; n < count; ++n) {
                const long long end = at + o.sizes[i].width;
                pattern.cuts.push_back({static_cast<int>(i), std::to_string(at),
                                        std::to_string(end), static_cast<double>(at),
                                        static_cast<double>(end)});
                at = end;
            }
        }
        const long long left = o.roll_width - at;
        pattern.waste = std::to_string(left);
        pattern.waste_value = static_cast<double>(left);
        pattern.used_percent = 100.0 * static_cast<double>(at) / o.roll_width;
        waste += left * line.rolls;
        p.patterns.push_back(std::move(pattern));
    }

    p.relaxation =
        s.relaxation_known ? number(s.relaxation * static_cast<double>(m.cost_unit)) : "";
    p.relaxation_reached = s.relaxation_reached;
    p.lower_bound = std::to_string(s.lower_bound * m.cost_unit);
    p.cost = std::to_string(s.cost * m.cost_unit);
    p.whole_rolls = s.whole_rolls;
    p.status = status_text(s);
    p.ended = ending_text(s.end);
    p.has_plan = s.has_plan;
    p.total_waste = std::to_string(waste);
    const double all = static_cast<double>(s.whole_rolls) * o.roll_width;
    p.waste_percent = all > 0.0 ? 100.0 * static_cast<double>(waste) / all : 0.0;
    return p;
}

} // namespace optimum
