// The plan in the order's terms. The order's widths are whole numbers of its smallest decimal
// place, so every position and waste is exact, and printed with no more places than it needs;
// the widths, kerf, trims and costs that the order gave are printed with the places it gave them,
// and every sum of costs with the most places of any cost, as money is written.
#include "plan/order_plan.hpp"

#include "plan/report.hpp"

#include <algorithm>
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

long long power_of_ten(int n)
{
    long long p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

// A number held in units of 10^-scale_places, written with the `places` it was given with
// (which are more than the scale's only for a 0).
std::string as_given(long long units, int scale_places, int places)
{
    if (places > scale_places) {
        return decimal_text(units * power_of_ten(places - scale_places), places);
    }
    return decimal_text(units / power_of_ten(scale_places - places), places);
}

// decimal_product_text with the trailing zeros of its fraction dropped, as decimal_text_short.
std::string product_short(long long units, long long factor, int places)
{
    std::string text = decimal_product_text(units, factor, places);
    if (places > 0) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// units / 10^places, exactly, for a sum beyond a long long.
__extension__ using wide = __int128;
std::string wide_text(wide units, int places)
{
    std::string digits;
    for (; units > 0; units /= 10) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
    }
    const auto need = static_cast<std::size_t>(places) + 1;
    if (digits.size() < need) {
        digits.insert(0, need - digits.size(), '0');
    }
    if (places > 0) {
        digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    }
    return digits;
}

// The plan's material plus the setup cost per distinct pattern, in the places of the costs or of
// the setup cost, whichever has more: at most 2^53 of the model's cost and 10^9 settings of
// 10^6 of it, each unit of the model at most 10^15 of 10^-6, so within 2^127.
std::string total_text(const order& o, const model& m, const solution& s, decimal setup)
{
    const int cost_places = o.in_rolls() ? 0 : o.cost_places;
    const int places = std::max(cost_places, setup.places);
    // A partial plan's, where the stock cannot cover the order.
    const long long cost = s.partial ? s.partial->cost : s.cost;
    const std::size_t patterns = (s.partial ? s.partial->plan : s.plan).size();
    const wide material = static_cast<wide>(cost) * (o.in_rolls() ? 1 : m.cost_unit) *
                          power_of_ten(places - cost_places);
    const wide settings = static_cast<wide>(setup.units) * power_of_ten(places - setup.places) *
                          static_cast<wide>(patterns);
    return wide_text(material + settings, places);
}

} // namespace

std::string trim_text(const order_plan& p)
{
    return p.end_trim_value > 0.0 ? p.trim + ":" + p.end_trim : p.trim;
}

std::string cost_in_order(long long model_cost, const order& o, const model& m)
{
    return o.in_rolls() ? std::to_string(model_cost)
                        : decimal_product_text(model_cost, m.cost_unit, o.cost_places);
}

double cost_unit_in_order(const order& o, const model& m)
{
    return o.in_rolls() ? 1.0
                        : static_cast<double>(m.cost_unit) /
                              static_cast<double>(power_of_ten(o.cost_places));
}

std::string relaxation_in_order(double value, const order& o, const model& m)
{
    return number(value * cost_unit_in_order(o, m));
}

bool order_plan::shares_widths() const
{
    return std::ranges::any_of(widths, [](const plan_width& w) { return w.sizes.size() > 1; });
}

std::vector<std::pair<int, long long>> order_plan::given_of(const plan_pattern& pattern,
                                                            int w) const
{
    std::vector<std::pair<int, long long>> of_width;
    for (const auto& [size, pieces] : pattern.given) {
        if (sizes[static_cast<std::size_t>(size)].cut_as == w) {
            of_width.emplace_back(size, pieces);
        }
    }
    return of_width;
}

order_plan plan_in_order(const order& o, const model& m, const solution& s, const std::string& name)
{
    const auto scale = static_cast<double>(power_of_ten(o.places));
    order_plan p;
    p.name = name;
    p.job = o.name;
    p.unit = o.unit;
    p.warnings = o.warnings;
    p.kerf = as_given(o.kerf, o.places, o.kerf_places);
    p.trim = as_given(o.trim, o.places, o.trim_places);
    p.end_trim = as_given(o.end_trim, o.places, o.end_trim_places);
    p.trim_value = static_cast<double>(o.trim) / scale;
    p.end_trim_value = static_cast<double>(o.end_trim) / scale;
    if (o.keep) {
        p.keep = as_given(*o.keep, o.places, o.keep_places);
    }
    p.max_pieces = o.max_pieces;
    p.widths.resize(m.sizes());
    for (std::size_t k = 0; k < o.sizes.size(); ++k) {
        const order_size& size = o.sizes[k];
        const int w = m.size_of[k];
        plan_width& width = p.widths[static_cast<std::size_t>(w)];
        p.sizes.push_back({size.name, as_given(size.width, o.places, size.places),
                           static_cast<double>(size.width) / scale, size.demand, 0, w});
        if (width.sizes.empty()) {
            width.width = p.sizes.back().width;
            width.width_value = p.sizes.back().width_value;
        }
        width.sizes.push_back(static_cast<int>(k));
    }
    for (const order_stock& stock : o.stocks) {
        plan_stock ps;
        ps.name = stock.name;
        ps.width = as_given(stock.width, o.places, stock.places);
        ps.width_value = static_cast<double>(stock.width) / scale;
        ps.cost = as_given(stock.cost, o.cost_places, stock.cost_places);
        if (stock.count) {
            ps.count = *stock.count;
        }
        ps.usable_end = decimal_text_short(stock.width - o.end_trim, o.places);
        p.stocks.push_back(std::move(ps));
    }

    // The totals over many rolls in the model's units of width, which they cannot overflow: at
    // most max_total_demand rolls of max_roll_width.
    long long waste = 0;
    long long offcut = 0;
    double material = 0.0;
    // The pieces each size still wants, as the rule of the names hands the pieces out.
    std::vector<long long> wanted;
    wanted.reserve(p.sizes.size());
    for (const plan_size& size : p.sizes) {
        wanted.push_back(size.ordered);
    }
    const std::vector<plan_line>& lines = s.partial ? s.partial->plan : s.plan;
    for (const plan_line& line : lines) {
        const order_stock& stock = o.stocks[static_cast<std::size_t>(line.stock)];
        plan_pattern pattern;
        pattern.stock = line.stock;
        pattern.rolls = line.rolls;
        pattern.counts = line.a;
        p.stocks[static_cast<std::size_t>(line.stock)].rolls += line.rolls;
        long long at = o.trim;
        long long end = o.trim;
        long long pieces_width = 0;
        for (const auto& [w, count] : line.a) {
            const plan_width& width = p.widths[static_cast<std::size_t>(w)];
            long long pieces = static_cast<long long>(line.rolls) * count;
            std::size_t given_here = 0;
            for (const int k : width.sizes) {
                const auto i = static_cast<std::size_t>(k);
                const long long taken =
                    k == width.sizes.back() ? pieces : std::min(pieces, std::max(wanted[i], 0LL));
                if (taken > 0) {
                    pattern.given.emplace_back(k, taken);
                    p.sizes[i].made += taken;
                    wanted[i] -= taken;
                    pieces -= taken;
                    ++given_here;
                }
            }
            const int size = given_here == 1 ? pattern.given.back().first : -1;
            // Every piece of one width is as wide as the first size of it: they are one width.
            const long long piece = o.sizes[static_cast<std::size_t>(width.sizes.front())].width;
            for (int n = 0; n < count; ++n) {
                end = at + piece;
                pattern.cuts.push_back(
                    {size, w, decimal_text_short(at, o.places), decimal_text_short(end, o.places),
                     static_cast<double>(at) / scale, static_cast<double>(end) / scale});
                pieces_width += piece;
                at = end + o.kerf;
            }
        }
        std::ranges::sort(pattern.given);
        // What is left between the last piece and the end trim holds an offcut where what the
        // parting cut leaves of it is at least the keep, and something; the offcut then ends
        // where the end trim starts.
        const long long usable_end = stock.width - o.end_trim;
        const long long left = usable_end - end;
        const long long kept =
            o.keep && left - o.kerf >= *o.keep && left > o.kerf ? left - o.kerf : 0;
        if (kept > 0) {
            pattern.offcut = decimal_text_short(kept, o.places);
            pattern.offcut_value = static_cast<double>(kept) / scale;
            pattern.offcut_start = decimal_text_short(usable_end - kept, o.places);
            pattern.offcut_start_value = static_cast<double>(usable_end - kept) / scale;
            pattern.offcut_end = decimal_text_short(usable_end, o.places);
            offcut += kept / m.width_unit * line.rolls;
            p.offcuts += line.rolls;
        }
        pattern.waste = decimal_text_short(left - kept, o.places);
        pattern.waste_value = static_cast<double>(left - kept) / scale;
        pattern.used_percent =
            100.0 * static_cast<double>(pieces_width) / static_cast<double>(stock.width);
        waste += (left - kept) / m.width_unit * line.rolls;
        material += static_cast<double>(stock.width) * line.rolls;
        p.patterns.push_back(std::move(pattern));
    }
    for (plan_stock& ps : p.stocks) {
        const auto k = static_cast<std::size_t>(&ps - p.stocks.data());
        ps.total_cost = decimal_product_text(ps.rolls, o.stocks[k].cost, o.cost_places);
    }

    p.relaxation = s.relaxation_known ? relaxation_in_order(s.relaxation, o, m) : "";
    p.relaxation_reached = s.relaxation_reached;
    p.relaxation_at_least =
        s.relaxation_reached ? "" : relaxation_in_order(s.relaxation_at_least, o, m);
    p.lower_bound = cost_in_order(s.lower_bound, o, m);
    p.cost = cost_in_order(s.partial ? s.partial->cost : s.cost, o, m);
    p.whole_rolls = s.partial ? s.partial->whole_rolls : s.whole_rolls;
    p.status = status_text(s);
    p.ended = ending_text(s.end);
    p.has_plan = s.has_plan || s.partial.has_value();
    p.total_waste = product_short(waste, m.width_unit, o.places);
    p.waste_percent = material > 0 ? 100.0 * static_cast<double>(waste) *
                                         static_cast<double>(m.width_unit) / material
                                   : 0.0;
    if (o.keep) {
        p.total_offcut = product_short(offcut, m.width_unit, o.places);
        p.offcut_percent = material > 0 ? 100.0 * static_cast<double>(offcut) *
                                              static_cast<double>(m.width_unit) / material
                                        : 0.0;
    }
    if (s.partial) {
        p.partial = true;
        p.most_width_proven = s.partial->most_width_proven;
        p.least_cost_proven = s.partial->least_cost_proven;
        // In units of 10^-places, at most 10^9 pieces of at most 10^15: beyond a long long, so
        // in the model's units of width, which are at most 10^6.
        long long cut = 0;
        long long ordered = 0;
        for (std::size_t i = 0; i < o.sizes.size(); ++i) {
            const long long width = o.sizes[i].width / m.width_unit;
            cut += p.sizes[i].made * width;
            ordered += o.sizes[i].demand * width;
            p.pieces_cut += p.sizes[i].made;
        }
        p.width_cut = product_short(cut, m.width_unit, o.places);
        p.width_ordered = product_short(ordered, m.width_unit, o.places);
        for (const uncovered_size& u : s.partial->uncovered) {
            // The solver's size is a width: it is named by the first of its sizes left short.
            const plan_width& width = p.widths[static_cast<std::size_t>(u.size)];
            int named = width.sizes.back();
            for (const int k : width.sizes) {
                const plan_size& size = p.sizes[static_cast<std::size_t>(k)];
                if (size.made < size.ordered) {
                    named = k;
                    break;
                }
            }
            plan_uncovered pu{named, u.left, {}};
            for (const more_rolls& r : u.rolls) {
                pu.rolls.push_back({r.stock, r.rolls, cost_in_order(r.cost, o, m)});
            }
            p.uncovered.push_back(std::move(pu));
        }
    }
    if (o.in_rolls()) {
        // The field's text formats count rolls, as their report does: one stock, a roll for 1.
        p.stocks.front().cost = "1";
        p.stocks.front().total_cost = std::to_string(p.stocks.front().rolls);
    }
    if (o.setup_cost) {
        p.setup_cost = decimal_text(o.setup_cost->units, o.setup_cost->places);
        p.total_cost = p.has_plan ? total_text(o, m, s, *o.setup_cost) : "none";
    }
    if (is_infeasible(s.end)) {
        // No plan exists, so no bound says anything; and a relaxation the root did not reach
        // is one that its pieces left uncut could not close.
        p.lower_bound = "none";
        p.relaxation_at_least.clear();
        if (!s.relaxation_reached) {
            p.relaxation = "none";
        }
    }
    return p;
}

} // namespace optimum
