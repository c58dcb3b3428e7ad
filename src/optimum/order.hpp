// An order: stock rolls of one width, and for each size the width of its pieces and how many are
// ordered. Read from the field's two text formats, or built from the program's own instance.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace optimum {

// Limits on an order, checked while it is read and before anything is allocated from it. They
// follow from what the solver holds: a pattern's counts and a plan's rolls are ints (a plan never
// needs more rolls than pieces, and 10^9 < 2^31), the master's numbers are doubles (exact for
// integers below 2^53), and the pricing step keeps arrays of roll_width + 1 entries.
inline constexpr long long max_roll_width = 1'000'000;       // W
inline constexpr long long max_sizes = 10'000;               // m, distinct widths
inline constexpr long long max_total_demand = 1'000'000'000; // sum of the demands, pieces
// The first line's count is m in the cutting-stock format, at most max_sizes, and n in the
// bin-packing format, where it is the total demand: at most max_total_demand.

// Characters of one line, its line end (LF or CRLF) not counted. A valid order needs at most 18
// (a width of 7 digits, a blank, a demand of 10); the rest is room for padding and leading
// zeros. A longer line is rejected once 1002 of its bytes are read (the last may be a CR), so
// no line is ever held in memory whole.
inline constexpr long long max_line_length = 1'000;

struct order_size {
    int width = 0;  // w_i, 1 <= w_i <= W
    int demand = 0; // d_i >= 1
};

struct order {
    int roll_width = 0;            // W
    std::vector<order_size> sizes; // in order of first appearance, widths distinct
    [[nodiscard]] long long total_demand() const;
    [[nodiscard]] std::vector<int> widths() const;  // w_i, one per size
    [[nodiscard]] std::vector<int> demands() const; // d_i, one per size
};

// An order that cannot be read: what() is one line, "NAME:LINE: what is wrong", or "NAME: what
// is wrong" when no line is at fault (a file that cannot be opened, say).
class bad_order : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an order in either format, told apart by its third line:
//   cutting-stock: m, W, then m lines "width demand" (a width given twice: demands added);
//   bin-packing:   n, W, then n lines "width" (equal widths: one size, their count its demand).
// A number is a run of the decimal digits 0-9, leading zeros allowed: no sign (not even "+"), no
// point, no exponent, no "0x". Every number is at least 1, and each width at most W. Lines end in
// LF or CRLF, the last one may lack its line end; fields are separated by spaces and tabs, which
// may also begin and end a line. Blank lines (nothing but spaces and tabs) may follow the last
// size, nowhere else. No NUL byte, no other control character, no carriage return but the one
// of a CRLF. Nothing is reserved from a declared count: the order grows with the lines read.
// `name` is the file's name in messages. Reads `in` to its end unless the order is bad. Throws
// bad_order, also when `in` fails (its badbit).
order read_order(std::istream& in, const std::string& name);

// Reads the order in the file at `path`, or on standard input (std::cin) for "-", named
// "standard input" in messages. Throws bad_order, also when the file cannot be opened or read or
// is a directory.
order read_order_file(const std::string& path);

// The program's own instance (instance.hpp) as an order.
order builtin_order();

} // namespace optimum
