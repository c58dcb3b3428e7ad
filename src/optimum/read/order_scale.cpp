// The order in whole numbers: decimals read and written exactly, the sizes collected as they are
// read, and the whole order scaled by the power of ten of its most decimal places and checked
// against the limits and against its own stock.
#include "read/order.hpp"
#include "read/order_reading.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <utility>

namespace optimum {

namespace {

long long power_of_ten(int n)
{
    long long p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string decimal_text(long long units, int places)
{
    const bool negative = units < 0;
    std::string digits = std::to_string(negative ? -units : units);
    if (places > 0) {
        const auto need = static_cast<std::size_t>(places) + 1;
        if (digits.size() < need) {
            digits.insert(0, need - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::string decimal_text_short(long long units, int places)
{
    while (places > 0 && units % 10 == 0) {
        units /= 10;
        --places;
    }
    return decimal_text(units, places);
}

std::optional<decimal> parse_decimal(std::string_view text, bool decimal_comma)
{
    std::string fault;
    return reading::read_decimal(text, decimal_comma, fault);
}

namespace reading {

std::optional<read_number> command_line_number(const std::optional<decimal>& value,
                                               const char* what)
{
    std::optional<read_number> n;
    if (value) {
        n = read_number{*value, decimal_text(value->units, value->places), what, 0};
    }
    return n;
}

std::optional<decimal> read_decimal(std::string_view text, bool decimal_comma, std::string& fault)
{
    const std::size_t point =
        text.find_first_of(decimal_comma ? std::string_view{".,"} : std::string_view{"."});
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::ranges::all_of(part, is_digit);
    };
    if (!digits(whole) || (point != std::string_view::npos && !digits(fraction))) {
        fault = "is not a number";
        return std::nullopt;
    }
    if (fraction.size() > static_cast<std::size_t>(max_places)) {
        fault = "has more than " + std::to_string(max_places) + " decimal places";
        return std::nullopt;
    }
    std::string all{whole};
    all += fraction;
    const std::size_t nonzero = all.find_first_not_of('0');
    constexpr std::size_t fitting_digits = 18; // below 2^63
    if (nonzero != std::string::npos && all.size() - nonzero > fitting_digits) {
        fault = "is beyond the limit of " + std::to_string(max_roll_width);
        return std::nullopt;
    }
    decimal d;
    d.places = static_cast<int>(fraction.size());
    if (nonzero != std::string::npos) {
        std::from_chars(all.data() + nonzero, all.data() + all.size(), d.units);
    }
    return d;
}

std::optional<std::string> name_fault(std::string_view name)
{
    if (name.empty()) {
        return "is empty";
    }
    if (name.size() > max_name_length) {
        return "is longer than " + std::to_string(max_name_length) + " bytes";
    }
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7f) {
            return std::string{"holds a control character"};
        }
        // The continuation bytes of a UTF-8 sequence, and the range of the first of them
        // (narrower after E0, ED, F0 and F4: no overlong form, surrogate or code point beyond
        // U+10FFFF).
        std::size_t more = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (byte < 0x80) {
            more = 0;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            more = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            more = 2;
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            more = 3;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            return std::string{"is not UTF-8 text"};
        }
        if (name.size() - i <= more) {
            return std::string{"is not UTF-8 text"};
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            if (next < (k == 1 ? low : 0x80U) || next > (k == 1 ? high : 0xBFU)) {
                return std::string{"is not UTF-8 text"};
            }
        }
        i += more + 1;
    }
    return std::nullopt;
}

void size_list::add(read_size entry, long long line, const std::string& at)
{
    total_demand_ += entry.demand;
    if (total_demand_ > max_total_demand) {
        throw bad_order{at + "the demands add up to " + std::to_string(total_demand_) +
                        ", beyond the limit of " + std::to_string(max_total_demand) + " pieces"};
    }
    if (entry.name.empty()) {
        decimal key = entry.width.value;
        while (key.places > 0 && key.units % 10 == 0) {
            key.units /= 10;
            --key.places;
        }
        const auto same = unnamed_.find({key.units, key.places});
        if (same != unnamed_.end()) {
            sizes_[same->second].demand += entry.demand;
            return;
        }
        unnamed_.emplace(std::pair{key.units, key.places}, sizes_.size());
    } else {
        const auto [first, is_new] = names_.try_emplace(entry.name, line);
        if (!is_new) {
            throw bad_order{at + "piece name \"" + entry.name +
                            "\" is given twice, first on line " + std::to_string(first->second)};
        }
    }
    if (static_cast<long long>(sizes_.size()) == max_sizes) {
        throw bad_order{
            at +
            (entry.name.empty() ? "width " + entry.width.text : "piece \"" + entry.name + "\"") +
            " makes " + std::to_string(max_sizes + 1) + " different sizes, beyond the limit of " +
            std::to_string(max_sizes) + " sizes"};
    }
    sizes_.push_back(std::move(entry));
}

namespace {

// The limit on a number in units of 10^-places, as the order writes it.
std::string limit_text(long long limit, int places)
{
    if (places == 0) {
        return std::to_string(limit);
    }
    return decimal_text_short(limit, places) + " for an order to " + std::to_string(places) +
           (places == 1 ? " decimal place" : " decimal places");
}

// The piece as a message names it.
std::string piece_label(const read_size& s)
{
    return s.name.empty() ? "the piece of width " + s.width.text
                          : "piece \"" + s.name + "\" (width " + s.width.text + ")";
}

} // namespace

order scaled(order_as_read read, const std::string& name)
{
    int places = 0;
    // A 0 needs no places, so that a kerf of 0.0 changes nothing.
    const auto consider = [&places](const read_number& n) {
        if (n.value.units != 0) {
            places = std::max(places, n.value.places);
        }
    };
    for (const read_stock& s : read.stocks) {
        consider(s.width);
    }
    for (const read_size& s : read.sizes) {
        consider(s.width);
    }
    for (const std::optional<read_number>& n : {read.kerf, read.trim}) {
        if (n) {
            consider(*n);
        }
    }

    // The number in units of 10^-places, at most max_roll_width.
    const auto whole = [&](const read_number& n) {
        if (n.value.units == 0) {
            return 0;
        }
        const long long factor = power_of_ten(places - n.value.places);
        if (n.value.units > max_roll_width / factor) {
            throw bad_order{where(name, n.line) + n.what + " " + n.text +
                            " is beyond the limit of " + limit_text(max_roll_width, places)};
        }
        return static_cast<int>(n.value.units * factor);
    };

    order o;
    o.format = read.format;
    o.unit = std::move(read.unit);
    o.places = places;
    o.max_pieces = read.max_pieces;
    if (read.kerf) {
        o.kerf = whole(*read.kerf);
        o.kerf_places = read.kerf->value.places;
    }
    if (read.trim) {
        o.trim = whole(*read.trim);
        o.trim_places = read.trim->value.places;
    }

    int widest_usable = 0;
    for (const read_stock& s : read.stocks) {
        const int width = whole(s.width);
        const int usable = width - o.trim;
        if (usable <= 0) {
            // Only a trim takes a whole width.
            const std::string trim = read.trim ? read.trim->text : std::string{"0"};
            throw bad_order{where(name, s.width.line) + s.label + ": the trim " + trim +
                            " leaves nothing of its width " + s.width.text};
        }
        if (usable + static_cast<long long>(o.kerf) > max_roll_width) {
            throw bad_order{where(name, s.width.line) + s.label + ": its width " + s.width.text +
                            " less the trim plus the kerf is " +
                            decimal_text_short(usable + static_cast<long long>(o.kerf), places) +
                            ", beyond the limit of " + limit_text(max_roll_width, places)};
        }
        widest_usable = std::max(widest_usable, usable);
        o.stocks.push_back({width, s.width.value.places, 0, 0, std::nullopt, s.name});
        if (s.count) {
            o.stocks.back().count = static_cast<int>(*s.count);
        }
    }
    for (read_size& s : read.sizes) {
        const int width = whole(s.width);
        if (width > widest_usable) {
            const bool trimmed = o.trim > 0;
            throw bad_order{where(name, s.width.line) + piece_label(s) + " fits no stock: the " +
                            (read.stocks.size() == 1 ? "stock" : "widest") +
                            (trimmed ? ", less the trim, is " : " is ") +
                            decimal_text_short(widest_usable, places)};
        }
        o.sizes.push_back(
            {width, static_cast<int>(s.demand), std::move(s.name), s.width.value.places});
    }

    // The costs, in units of their own most decimal places; a cost left out is the stock's
    // width, so that the objective is the width of the rolls cut.
    int cost_places = 0;
    for (const read_stock& s : read.stocks) {
        cost_places = std::max(cost_places, (s.cost ? *s.cost : s.width).value.places);
    }
    o.cost_places = cost_places;
    for (std::size_t k = 0; k < read.stocks.size(); ++k) {
        const read_stock& s = read.stocks[k];
        const read_number& cost = s.cost ? *s.cost : s.width;
        const long long factor = power_of_ten(cost_places - cost.value.places);
        if (cost.value.units > max_cost / factor) {
            throw bad_order{where(name, cost.line) + s.label + ": " +
                            (s.cost ? "cost " + cost.text
                                    : "its cost, its width " + cost.text + " when none is given,") +
                            " is beyond the limit of " + limit_text(max_cost, cost_places)};
        }
        o.stocks[k].cost = cost.value.units * factor;
        o.stocks[k].cost_places = cost.value.places;
    }
    return o;
}

} // namespace reading

} // namespace optimum
