// An order as the shop gives it: stock of one or more widths, each with a cost per roll and perhaps
// a count, and for each size the width of its pieces and how many are ordered; a kerf lost at each
// cut, a trim lost from each roll, a limit on the pieces of one roll, names, a unit. Read from the
// field's two text formats, a JSON order or a CSV order, or built from the program's own instance.
// Every width is held as a whole number of the order's smallest decimal place: the reader never
// rounds, and the model (model.hpp) is built from these whole numbers alone.
#pragma once

#include <cstdint>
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
inline constexpr long long max_roll_width = 1'000'000;       // W, and every width, scaled
inline constexpr long long max_sizes = 10'000;               // m, distinct widths
inline constexpr long long max_total_demand = 1'000'000'000; // sum of the demands, pieces
inline constexpr long long max_stocks = 100;                 // stock widths of one order
inline constexpr long long max_cost = 1'000'000;             // a roll's cost, scaled
inline constexpr int max_places = 3;                         // decimal places of a number
inline constexpr std::size_t max_name_length = 100;          // bytes of a name or a unit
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
// The same with the trailing zeros of its fraction dropped: "0.1", "45".
std::string decimal_text_short(long long units, int places);

// A non-negative decimal written as digits with at most one point among them, at least one digit
// on each side of it ("3.2", "0.125", "12"), at most max_places places; with `decimal_comma` a
// comma may stand for the point. Nothing else: no sign, blank or exponent. Nothing for any other
// text, or for more than 18 digits.
std::optional<decimal> parse_decimal(std::string_view text, bool decimal_comma = false);

enum class order_format : std::uint8_t { cutting_stock, bin_packing, json, csv };

struct order_size {
    int width = 0;    // w_i in units of 10^-order::places, 1 <= w_i
    int demand = 0;   // d_i >= 1
    std::string name; // empty where the order names none
    int places = 0;   // the decimal places its width was written with
};

struct order_stock {
    int width = 0; // W_s in units of 10^-order::places
    int places = 0;
    long long cost = 0;       // of one roll, in units of 10^-order::cost_places, >= 0
    int cost_places = 0;      // as written; a cost left out is the width, with its places
    std::optional<int> count; // the rolls there are; unlimited without
    std::string name;         // empty where the order names none
};

struct order {
    order_format format = order_format::cutting_stock;
    std::string unit; // as the order gives it; empty for none
    // Every width, the kerf and the trim are whole in units of 10^-places (a 0 needs no places).
    int places = 0;
    int cost_places = 0; // every cost is whole in units of 10^-cost_places
    int kerf = 0;        // lost at each cut between two pieces, in units of 10^-places
    int kerf_places = 0; // as written
    int trim = 0;        // lost from each roll before it is cut
    int trim_places = 0;
    int max_pieces = 0;              // at most this many pieces from one roll; 0 for no limit
    std::vector<order_stock> stocks; // at least one, in the order's order
    std::vector<order_size> sizes;   // in order of first appearance

    [[nodiscard]] long long total_demand() const;
    [[nodiscard]] std::vector<int> widths() const;  // w_i, one per size
    [[nodiscard]] std::vector<int> demands() const; // d_i, one per size
    // One of the field's text formats, with no kerf, trim or piece limit: an order whose report
    // keeps the shape it has always had.
    [[nodiscard]] bool plain() const;
};

// An order that cannot be read: what() is one line, "NAME:LINE: what is wrong", or "NAME: what
// is wrong" when no line is at fault (a file that cannot be opened, say).
class bad_order : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the command line adds to a text or CSV order. A JSON order gives all of these itself, and
// is refused with any of them.
struct order_options {
    std::optional<decimal> kerf;
    std::optional<decimal> trim;
    int max_pieces = 0; // 0: none given
    std::vector<decimal>
        stocks; // the stock widths of a CSV order, unlimited, each costing its width
};

// Reads an order in any format. A UTF-8 byte-order mark at the start is skipped. The format is
// told by the first byte that is not a space, tab, CR or LF: "{" (or "[") begins a JSON order; else
// a first line that begins (after blanks) with a letter or a double quote is a CSV order's header;
// anything else is one of the text formats, told apart by the third line:
//   cutting-stock: m, W, then m lines "width demand" (a width given twice: demands added);
//   bin-packing:   n, W, then n lines "width" (equal widths: one size, their count its demand).
// A text number is a run of the decimal digits 0-9, leading zeros allowed: no sign (not even
// "+"), no point, no exponent, no "0x". Every number is at least 1, and each width at most W less
// the trim. Lines end in LF or CRLF, the last one may lack its line end; fields are separated by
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
