// An order as the shop gives it: stock of one or more widths, each with a cost per roll and perhaps
// a count, and for each size the width of its pieces and how many are ordered; a kerf lost at each
// cut, a trim lost at each roll's start and perhaps one at its end, the least leftover the shop
// keeps, a limit on the pieces of one roll, a cost of each distinct pattern, names, a unit. Read
// from the
// field's two text formats, a JSON order or a CSV order, or built from the program's own instance.
// Every width is held as a whole number of the order's smallest decimal place: the reader never
// rounds, and the model (model.hpp) is built from these whole numbers alone, divided by their
// greatest common divisor (width_unit).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace optimum {

// Limits on an order, checked while it is read and before anything is allocated from it. They
// follow from what the solver holds: a pattern's counts and a plan's rolls are ints (a plan never
// needs more rolls than pieces, and 10^9 < 2^31), the master's numbers are doubles (exact for
// integers below 2^53: a plan costs at most 10^9 rolls of 10^6), and the pricing step keeps
// arrays of a capacity + 1 entries.
// The model's numbers are the order's divided by their greatest common divisor (width_unit,
// cost_unit), so these two hold in units of it: 2440 with a kerf of 3.175 is 97,600 units of
// 25 thousandths.
inline constexpr long long max_roll_width = 1'000'000;       // W, and every width, reduced
inline constexpr long long max_sizes = 10'000;               // m, distinct widths
inline constexpr long long max_total_demand = 1'000'000'000; // sum of the demands, pieces
inline constexpr long long max_stocks = 100;                 // stock widths of one order
inline constexpr long long max_cost = 1'000'000;             // a roll's cost, reduced
inline constexpr int max_places = 6;                         // decimal places of a number
// A width, kerf, trim or cost in units of the order's finest decimal place, before the
// reduction: what a position along a roll is held in, so that no sum of them overflows.
inline constexpr long long max_scaled = 1'000'000'000'000'000;
inline constexpr std::size_t max_name_length = 100; // bytes of a name or a unit
// A JSON order is held whole while it is parsed; a larger one is refused once this many bytes
// have been read.
inline constexpr long long max_document_bytes = 16LL * 1024 * 1024;
// The first line's count is m in the cutting-stock format and n in the bin-packing format; each
// line holds at least one piece, so both are at most max_total_demand.

// Characters of one line of a text or CSV order, its line end (LF or CRLF) not counted. A valid
// text order needs at most 18 (a width of 7 digits, a blank, a demand of 10); the rest is room for
// padding, leading zeros and a CSV order's names. A longer line is rejected once 1002 of its
// bytes are read (the last may be a CR), so no line is ever held in memory whole.
inline constexpr long long max_line_length = 1'000;

// A number as an order or the command line writes it: exactly units / 10^places.
struct decimal {
    long long units = 0;
    int places = 0;
};

// "1234.5", "0.10", "45": the number with exactly its places.
std::string decimal_text(long long units, int places);
// decimal_text of units * factor, exact where the product is beyond a long long: a total of
// many rolls, held in units of the model (width_unit or cost_unit) and written in the order's.
// Both are >= 0.
std::string decimal_product_text(long long units, long long factor, int places);
// The same with the trailing zeros of its fraction dropped: "0.1", "45".
std::string decimal_text_short(long long units, int places);

// A non-negative decimal written as digits with at most one point among them, at least one digit
// on each side of it ("3.2", "0.125", "12"), at most max_places places; with `decimal_comma` a
// comma may stand for the point. Nothing else: no sign, blank or exponent. Nothing for any other
// text, or for more than 18 digits.
std::optional<decimal> parse_decimal(std::string_view text, bool decimal_comma = false);

enum class order_format : std::uint8_t { cutting_stock, bin_packing, json, csv };

struct order_size {
    long long width = 0; // w_i in units of 10^-order::places, 1 <= w_i
    int demand = 0;      // d_i >= 1
    std::string name;    // empty where the order names none
    int places = 0;      // the decimal places its width was written with
};

struct order_stock {
    long long width = 0; // W_s in units of 10^-order::places
    int places = 0;
    long long cost = 0;       // of one roll, in units of 10^-order::cost_places, >= 0
    int cost_places = 0;      // as written; a cost left out is the width, with its places
    std::optional<int> count; // the rolls there are; unlimited without
    std::string name;         // empty where the order names none
};

struct order {
    order_format format = order_format::cutting_stock;
    std::string unit; // as the order gives it; empty for none
    // Every width, the kerf and the trims are whole in units of 10^-places (a 0 needs no places).
    int places = 0;
    int cost_places = 0; // every cost is whole in units of 10^-cost_places
    long long kerf = 0;  // lost at each cut between two pieces, in units of 10^-places
    int kerf_places = 0; // as written
    // Lost at each roll's start and at its end, each with the saw cut that squares it: the first
    // piece starts where the start trim ends, and the last one may end where the end trim starts.
    long long trim = 0;
    int trim_places = 0;
    long long end_trim = 0;
    int end_trim_places = 0;
    // A roll's leftover that holds an offcut of at least this, once the cut that parts it from
    // the last piece has taken its kerf, is an offcut the shop keeps; none without. Scaled with
    // the widths, though not a term of width_unit: a leftover is compared with it, never cut to
    // it.
    std::optional<long long> keep;
    int keep_places = 0;
    int max_pieces = 0; // at most this many pieces from one roll; 0 for no limit
    // The cost of each distinct pattern, as written, in the terms of the stock's costs (in rolls
    // for the text formats); none where none is given or it is 0.
    std::optional<decimal> setup_cost;
    std::vector<order_stock> stocks; // at least one, in the order's order
    std::vector<order_size> sizes;   // in order of first appearance
    std::string name;                // the job's, as a JSON order gives it; empty for none
    // What the reader found odd in it, each line as order_options::warn is given it.
    std::vector<std::string> warnings;

    [[nodiscard]] long long total_demand() const;
    [[nodiscard]] std::vector<long long> widths() const; // w_i, one per size
    [[nodiscard]] std::vector<int> demands() const;      // d_i, one per size
    // The greatest common divisor of every width, the kerf and the trims (those not 0): what one
    // unit of the model's widths is in units of 10^-places. 1 for an order without a width. The
    // keep is no term of it, so that it leaves the model's widths as they are.
    [[nodiscard]] long long width_unit() const;
    // The greatest common divisor of the stock's costs, in units of 10^-cost_places: one unit of
    // the model's cost. 1 where every cost is 0.
    [[nodiscard]] long long cost_unit() const;
    // One of the field's text formats, with no kerf, trim or piece limit: an order whose report
    // keeps the shape it has always had.
    [[nodiscard]] bool plain() const;
    // One of the field's text formats, with or without a kerf, trims or a piece limit: its one
    // stock costs a roll each, and every cost is told in rolls.
    [[nodiscard]] bool in_rolls() const;
};

// An order that cannot be read: what() is one line, "NAME:LINE: what is wrong", or "NAME: what
// is wrong" when no line is at fault (a file that cannot be opened, say).
class bad_order : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stock of a CSV order from the command line, --stock WIDTH[:COST[:COUNT]]: its width, its
// cost (its width when left out) and the rolls there are (unlimited when left out).
struct stock_option {
    decimal width;
    std::optional<decimal> cost;
    std::optional<long long> count;
    std::string text; // as given, for messages: "3050:29.95:6"
};

// The stock that `text` gives, "3050", "3050:29.95" or "3050:29.95:6": a positive width, a cost
// of 0 or more, each a number as parse_decimal reads it, and a count from 1 to max_total_demand;
// or nothing, and in `fault` what is wrong ("its cost '2x' is not a number").
std::optional<stock_option> parse_stock_option(std::string_view text, std::string& fault);

// What the command line adds to a text or CSV order. A JSON order gives all of these itself, and
// is refused with any of them, but for the setup cost, which any order takes and which stands
// in place of a JSON order's own.
struct order_options {
    std::optional<decimal> kerf;
    std::optional<decimal> trim;     // at each roll's start
    std::optional<decimal> end_trim; // at its end, given with --trim START:END alone
    std::optional<decimal> keep;     // --keep: the least offcut kept
    std::optional<decimal> setup_cost;
    int max_pieces = 0;                    // 0: none given
    std::vector<stock_option> stocks;      // --stock, the stock of a CSV order
    std::optional<std::string> stock_file; // --stock-file: more stock, a CSV table of it
    // Called with each warning, "NAME: what is odd", once the order is read whole (a bad order
    // gives none, only its one error); without it they go to standard error as they are.
    std::function<void(const std::string&)> warn;
};

// Reads an order in any format. A UTF-8 byte-order mark at the start is skipped. The format is
// told by the first byte that is not a space, tab, CR or LF: "{" (or "[") begins a JSON order; else
// a first line that begins (after blanks) with a letter or a double quote is a CSV order's header;
// anything else is one of the text formats, told apart by the third line:
//   cutting-stock: m, W, then m lines "width demand" (a width given twice: demands added);
//   bin-packing:   n, W, then n lines "width" (equal widths: one size, their count its demand).
// A text number is a run of the decimal digits 0-9, leading zeros allowed: no sign (not even
// "+"), no point, no exponent, no "0x". Every number is at least 1, and each width at most W less
// the trims. Lines end in LF or CRLF, the last one may lack its line end; fields are separated by
// spaces and tabs, which may also begin and end a line. Blank lines (nothing but spaces and tabs)
// may follow the last size, nowhere else. No NUL byte, no other control character, no carriage
// return but the one of a CRLF. Nothing is reserved from a declared count: the order grows with
// the lines read. The JSON and CSV rules are in the manual page; read_order checks every one.
// `name` is the file's name in messages. Reads `in` to its end unless the order is bad. Throws
// bad_order, also when `in` fails (its badbit).
order read_order(std::istream& in, const std::string& name, const order_options& options = {});

// Reads the order in the file at `path`, or on standard input (std::cin) for "-", named
// "standard input" in messages. Throws bad_order, also when the file cannot be opened or read or
// is a directory.
order read_order_file(const std::string& path, const order_options& options = {});

// The program's own instance (instance.hpp) as an order.
order builtin_order();

} // namespace optimum
